// Runs end-to-end test files one after the other, each in a session of its own under a time
// limit, so that one file's failure can neither hang the run nor reach the next file:
// - before each file, the desktop's window manager must still be up, or the run stops at once;
// - a file that runs past its limit is stopped and fails;
// - whatever a file leaves running is stopped, named, and fails the file: the processes of its
//   session and every process that inherited its mark, also in a session of its own;
// - so does an X display it started whose server still runs, or whose lock and socket stayed in
//   /tmp after the server ended (they are removed);
// - what a file makes in the temporary folder is removed afterwards, or kept in
//   build/e2e-artifacts when the file failed;
// - a file that failed while a compositor it started ended on its own (Xwayland 22.1 under
//   mutter aborts now and then, taking mutter and the program with it) is run once more, and
//   the run says so; it passes only if that second run passes.
// Usage: node run-files.mjs [file.test.mjs…]   (all the test files beside this one by default)
// QUILLET_TEST_FILE_MINUTES changes the limit per file.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { cpSync, existsSync, lstatSync, mkdirSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { forgetEndedDisplay, isAlive, ownedDisplays } from "./displays.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repoRoot = resolve(here, "..", "..");
const artifactsDir = join(repoRoot, "build", "e2e-artifacts");
const limitMs = Number(process.env.QUILLET_TEST_FILE_MINUTES ?? 15) * 60 * 1000;
const graceMs = 5000;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

function testFiles() {
  const named = process.argv.slice(2);
  if (named.length > 0) return named.map((file) => resolve(file));
  return readdirSync(here)
    .filter((name) => name.endsWith(".test.mjs"))
    .sort()
    .map((name) => join(here, name));
}

function windowManagerIsUp() {
  return spawnSync(join(repoRoot, "scripts", "window-manager-check"), { stdio: "inherit" }).status === 0;
}

/** The processes still in the session `sid`, as "pid command" lines. */
function sessionMembers(sid) {
  return execFileSync("ps", ["-e", "-o", "pid=,sess=,args="], { encoding: "utf8" })
    .split("\n")
    .map((line) => line.trim().match(/^(\d+)\s+(\d+)\s+(.*)$/))
    .filter((match) => match && Number(match[2]) === sid)
    .map(([, pid, , command]) => ({ pid: Number(pid), command }));
}

function signalSession(sid, signal) {
  try {
    process.kill(-sid, signal);
  } catch {
    // Nothing is left in it.
  }
}

async function stopSession(sid) {
  signalSession(sid, "SIGTERM");
  await sleep(graceMs);
  signalSession(sid, "SIGKILL");
}

/**
 * The processes that carry `mark` in their environment: what a file started and what those
 * started in turn, also where one went into a session of its own (a compositor and its
 * helpers do). Others' processes, and this runner, do not carry it.
 */
function markedProcesses(mark) {
  const marked = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!readFileSync(`/proc/${entry}/environ`, "latin1").split("\0").includes(`QUILLET_TEST_RUN=${mark}`)) continue;
      const command = readFileSync(`/proc/${entry}/cmdline`, "latin1").split("\0").join(" ").trim();
      marked.push({ pid: Number(entry), command });
    } catch {
      // Ended meanwhile, or not ours to read.
    }
  }
  return marked;
}

function processesOf(sid, mark) {
  const found = new Map();
  for (const member of [...sessionMembers(sid), ...markedProcesses(mark)]) found.set(member.pid, member);
  return [...found.values()];
}

/** Waits a moment for processes that are on their way out; answers the ones that stay. */
async function leftovers(sid, mark) {
  const deadline = Date.now() + graceMs;
  let members = processesOf(sid, mark);
  while (members.length > 0 && Date.now() < deadline) {
    await sleep(100);
    members = processesOf(sid, mark);
  }
  return members;
}

function killAll(processes) {
  for (const { pid } of processes) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // Gone already.
    }
  }
}

/** What is left of the X displays the file started: their servers, or their locks and sockets. */
async function displayLeftovers(displaysFile) {
  const problems = [];
  for (const owned of ownedDisplays(displaysFile)) {
    if (isAlive(owned.holder)) {
      problems.push(`left the X server of display ${owned.display} running (${owned.holder}), now stopped`);
      killAll([{ pid: owned.holder }]);
      await waitForEnd(owned.holder);
    }
    const removed = await forgetEndedDisplay(owned);
    if (removed.length > 0) {
      problems.push(`left ${removed.join(" and ")} of display ${owned.display} behind, now removed`);
    }
  }
  return problems;
}

async function waitForEnd(pid) {
  const deadline = Date.now() + graceMs;
  while (isAlive(pid) && Date.now() < deadline) await sleep(100);
}

let current = null;
for (const signal of ["SIGINT", "SIGTERM"]) {
  process.on(signal, () => {
    if (current) signalSession(current, "SIGKILL");
    process.exit(signal === "SIGINT" ? 130 : 143);
  });
}

/** Runs one file; answers what went wrong with it, if anything. */
async function runFile(file, desktopEndedFile, displaysFile) {
  // A session of its own (detached), and a mark in the environment that everything it starts
  // inherits: what the file leaves can be found and stopped.
  const mark = randomUUID();
  rmSync(displaysFile, { force: true });
  const child = spawn(process.execPath, ["--test", "--test-reporter=spec", file], {
    detached: true,
    env: {
      ...process.env,
      QUILLET_DESKTOP_ENDED_FILE: desktopEndedFile,
      QUILLET_DISPLAYS_FILE: displaysFile,
      QUILLET_TEST_RUN: mark,
    },
    stdio: ["ignore", "inherit", "inherit"],
  });
  current = child.pid;
  const problems = [];
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    stopSession(child.pid);
  }, limitMs);
  const status = await new Promise((done) => child.on("exit", (code, signal) => done(code ?? signal)));
  clearTimeout(timer);
  if (timedOut) problems.push(`ran past its limit of ${limitMs / 60000} minutes and was stopped`);
  else if (status !== 0) problems.push(`failed (${status})`);
  const left = await leftovers(child.pid, mark);
  if (left.length > 0) {
    problems.push(`left processes running, now stopped:\n${left.map((p) => `    ${p.pid} ${p.command}`).join("\n")}`);
    signalSession(child.pid, "SIGKILL");
    killAll(left);
  }
  problems.push(...(await displayLeftovers(displaysFile)));
  current = null;
  return problems;
}

const failures = [];
for (const file of testFiles()) {
  const name = basename(file);
  if (!windowManagerIsUp()) {
    failures.push(`${name}: not started, the desktop has no window manager any more`);
    break;
  }
  // The files' folders go straight into the temporary folder: a deeper home folder makes
  // socket paths inside it longer than some programs take.
  const there = new Set(readdirSync(tmpdir()));
  mkdirSync(artifactsDir, { recursive: true });
  const desktopEndedFile = join(artifactsDir, `${name}.desktops-ended`);
  rmSync(desktopEndedFile, { force: true });
  const displaysFile = join(artifactsDir, `${name}.displays`);
  let problems = await runFile(file, desktopEndedFile, displaysFile);
  if (problems.length > 0 && existsSync(desktopEndedFile)) {
    const logs = readFileSync(desktopEndedFile, "utf8").trim().split("\n").join(", ");
    console.error(`\n${name}: a compositor it started ended on its own (logs: ${logs}); running the file once more\n`);
    rmSync(desktopEndedFile);
    problems = await runFile(file, desktopEndedFile, displaysFile);
  }
  rmSync(displaysFile, { force: true });
  const made = readdirSync(tmpdir()).filter((entry) => !there.has(entry));
  if (problems.length > 0) {
    const kept = join(artifactsDir, `${name}.tmp`);
    rmSync(kept, { recursive: true, force: true });
    mkdirSync(kept, { recursive: true });
    // Sockets and pipes cannot be copied, and mean nothing once their programs are gone.
    const isPlainEntry = (path) => !lstatSync(path).isSocket() && !lstatSync(path).isFIFO();
    for (const entry of made) cpSync(join(tmpdir(), entry), join(kept, entry), { recursive: true, filter: isPlainEntry });
    failures.push(...problems.map((problem) => `${name}: ${problem}`), `${name}: its temporary files are in ${kept}`);
  }
  for (const entry of made) rmSync(join(tmpdir(), entry), { recursive: true, force: true });
}

if (failures.length > 0) {
  console.error(`\nEnd-to-end tests failed:\n${failures.map((line) => `  ${line}`).join("\n")}`);
  process.exit(1);
}
console.log("\nEnd-to-end tests: every file passed");
