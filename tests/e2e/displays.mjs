// The X displays the tests start, and what their servers leave behind. An X server keeps its
// display's lock and socket in the machine's /tmp, whatever TMPDIR says, and removes them when
// it ends in order; one that is killed, or whose compositor is, leaves them there for good.
// Other test runs on the same machine start displays of their own, so only a display this run
// started, and whose server has ended, is ever cleaned up here.
import { spawn } from "node:child_process";
import { appendFileSync, existsSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { connect } from "node:net";

import { waitFor } from "./harness.mjs";

const number = (display) => display.replace(/^[^:]*:/, "").replace(/\..*$/, "");
export const xLockPath = (display) => `/tmp/.X${number(display)}-lock`;
export const xSocketPath = (display) => `/tmp/.X11-unix/X${number(display)}`;

/** The process the lock of `display` names (its server), or null without a lock. */
function lockHolder(display) {
  try {
    return Number.parseInt(readFileSync(xLockPath(display), "utf8").trim(), 10) || null;
  } catch {
    return null;
  }
}

/** Whether process `pid` runs; one that ended and waits for its parent to reap it does not. */
export function isAlive(pid) {
  try {
    return !/^\d+ \(.*\) Z/s.test(readFileSync(`/proc/${pid}/stat`, "latin1"));
  } catch {
    return false;
  }
}

// The setup request of an X client that brings no authorization, in little-endian order.
const xSetupRequest = Buffer.from([0x6c, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0]);

/**
 * Whether an X server answers on the socket of `display`: one that replies, within `timeoutMs`,
 * to a client's setup request. Accepting the connection is not enough: a server hands its
 * listening socket down to the children it starts (its keymap compiler), which keep it open,
 * and take connections without ever answering, for a while after the server was killed.
 */
function answers(display, timeoutMs = 2000) {
  return new Promise((done) => {
    const socket = connect(xSocketPath(display));
    const finish = (answered) => {
      clearTimeout(timer);
      socket.destroy();
      done(answered);
    };
    const timer = setTimeout(() => finish(false), timeoutMs);
    socket.once("connect", () => socket.write(xSetupRequest));
    socket.once("data", () => finish(true));
    socket.once("error", () => finish(false));
    socket.once("close", () => finish(false));
  });
}

/**
 * Called once the X server of `display` answers: notes its process (the one its lock names; a
 * server started with -displayfd makes no lock, and is named by `serverPid`), and tells the
 * file runner through QUILLET_DISPLAYS_FILE, which checks after the file that nothing of it
 * stayed.
 */
export function ownDisplay(display, serverPid = null) {
  const owned = { display, holder: lockHolder(display) ?? serverPid };
  if (owned.holder !== null && process.env.QUILLET_DISPLAYS_FILE) {
    appendFileSync(process.env.QUILLET_DISPLAYS_FILE, `${display} ${owned.holder}\n`);
  }
  return owned;
}

/**
 * Every display whose lock names `pid`: a compositor may hold more than the one it hands out
 * (GNOME's keeps a private one next to it).
 */
export function displaysHeldBy(pid) {
  return readdirSync("/tmp")
    .map((name) => name.match(/^\.X(\d+)-lock$/)?.[1])
    .filter((n) => n !== undefined && lockHolder(`:${n}`) === pid)
    .map((n) => `:${n}`);
}

/** The displays `ownDisplay` noted in `file`. */
export function ownedDisplays(file) {
  let text = "";
  try {
    text = readFileSync(file, "utf8");
  } catch {
    return [];
  }
  return text
    .split("\n")
    .filter(Boolean)
    .map((line) => {
      const [display, holder] = line.split(" ");
      return { display, holder: Number(holder) };
    });
}

/**
 * Once the server of an owned display has ended: removes the lock that still names it, and the
 * socket if no server answers there (another run may have the number by now). Answers what it
 * removed.
 */
export async function forgetEndedDisplay({ display, holder }) {
  if (holder === null || isAlive(holder)) return [];
  const removed = [];
  if (lockHolder(display) === holder) {
    rmSync(xLockPath(display), { force: true });
    removed.push(xLockPath(display));
  }
  if (existsSync(xSocketPath(display)) && !(await answers(display))) {
    rmSync(xSocketPath(display), { force: true });
    removed.push(xSocketPath(display));
  }
  return removed;
}

/**
 * Starts a bare Xvfb on a display number few others use, with the lock file that a server
 * given its number makes; answers the process and its display once it answers.
 */
export async function startXvfb() {
  let number = 600 + Math.floor(Math.random() * 300);
  while (existsSync(xSocketPath(`:${number}`)) || existsSync(xLockPath(`:${number}`))) number++;
  const display = `:${number}`;
  const server = spawn("Xvfb", [display, "-nolisten", "tcp"], { stdio: "ignore" });
  await waitFor(
    () => {
      if (server.exitCode !== null) throw new Error(`Xvfb on ${display} exited with ${server.exitCode}`);
      return lockHolder(display) === server.pid && existsSync(xSocketPath(display)) && answers(display);
    },
    { what: `Xvfb on ${display}`, timeoutMs: 20000 },
  );
  return { server, display };
}
