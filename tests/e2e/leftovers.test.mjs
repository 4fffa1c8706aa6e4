// Nothing of a test run stays on the machine: the private desktop frees its display even when
// its X server was killed, the desktops the tests start free theirs once their server has
// ended, and the file runner fails a file that leaves a process or a display behind.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { once } from "node:events";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { createServer } from "node:net";
import { join } from "node:path";
import { test } from "node:test";

import { startCompositor } from "./desktops.mjs";
import { forgetEndedDisplay, isAlive, ownDisplay, startXvfb, xLockPath, xSocketPath } from "./displays.mjs";
import { repoRoot } from "./harness.mjs";

const ended = (child) => new Promise((done) => (child.exitCode !== null || child.signalCode !== null ? done() : child.once("exit", done)));

// Another run may take a freed display number at once; its server then answers there.
function assertFreed(display) {
  const socket = xSocketPath(display);
  if (!existsSync(socket) && !existsSync(xLockPath(display))) return;
  const answered = spawnSync("xdpyinfo", [], { env: { ...process.env, DISPLAY: display } }).status === 0;
  assert.ok(answered, `${socket} or ${xLockPath(display)} was left behind`);
}

const withDesktop = join(repoRoot, "scripts", "with-desktop");

// The environment of a terminal without a desktop.
function noDesktop() {
  const env = { ...process.env };
  for (const name of ["DISPLAY", "QUILLET_DESKTOP", "DBUS_SESSION_BUS_ADDRESS"]) delete env[name];
  return env;
}

// In a process namespace of its own whose first process reaps only its own child, as a
// container's does: what the desktop ends without reaping stays there, defunct.
// A root of its own entered with chroot (as the fresh-machine check does) cannot mount a /proc
// in a new namespace; there this case cannot be set up at all.
function namespaceUnavailable() {
  if (process.getuid() !== 0) return "a process namespace needs root";
  const probe = spawnSync("unshare", ["--pid", "--fork", "--mount-proc", "true"], { encoding: "utf8" });
  return probe.status !== 0 && `no process namespace with its own /proc here: ${probe.stderr.trim()}`;
}

// The bus starts a service on request (the accessibility bus, which every GTK program asks
// for), and such a service is handed to the first process at once, not to the desktop.
const askForAccessibilityBus = "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress";
const noNamespace = namespaceUnavailable();
for (const { name, command, says } of [
  { name: "a command alone", command: "true", says: /^$/ },
  { name: "a service the bus started", command: askForAccessibilityBus, says: /unix:path=/ },
]) {
  test(`a private desktop leaves no process behind, not even an ended one: ${name}`, { skip: noNamespace }, () => {
    const script = `const { spawnSync } = require("node:child_process");
      const run = spawnSync(${JSON.stringify(withDesktop)}, ["bash", "-c", ${JSON.stringify(command)}], { env: ${JSON.stringify(noDesktop())}, encoding: "utf8" });
      process.stdout.write(JSON.stringify({ said: run.stdout, left: spawnSync("ps", ["-e", "-o", "pid=,args="], { encoding: "utf8" }).stdout }));`;
    const run = spawnSync("unshare", ["--pid", "--fork", "--mount-proc", process.execPath, "-e", script], { encoding: "utf8", timeout: 60000 });
    assert.equal(run.status, 0, run.stderr);
    const { said, left } = JSON.parse(run.stdout);
    assert.match(said, says);
    const others = left.split("\n").map((line) => line.trim()).filter((line) => line && !/^1 |^\d+ ps /.test(line));
    assert.deepEqual(others, []);
  });
}

test("a private desktop whose X server was killed leaves no socket behind", () => {
  const killServer = `echo "$DISPLAY"; kill -KILL "$(ps -o pid=,comm= --ppid "$PPID" | awk '$2 == "Xvfb" { print $1 }')"; sleep 1`;
  const run = spawnSync(withDesktop, ["bash", "-c", killServer], {
    env: noDesktop(),
    encoding: "utf8",
    timeout: 60000,
  });
  const display = run.stdout.trim();
  assert.match(display, /^:\d+$/, run.stderr);
  assertFreed(display);
});

test("a display the tests started is freed once its server has ended, and not before", async () => {
  const { server, display } = await startXvfb();
  const owned = ownDisplay(display, server.pid);
  try {
    assert.deepEqual(await forgetEndedDisplay(owned), []);
    assert.ok(existsSync(xSocketPath(display)));
  } finally {
    server.kill("SIGKILL");
    await ended(server);
  }
  assert.deepEqual(await forgetEndedDisplay(owned), [xLockPath(display), xSocketPath(display)]);
  assertFreed(display);
});

// An X server hands its listening socket down to the children it starts (the keymap compiler),
// so a socket can accept connections for a while after its server was killed.
test("a display is freed when its socket still accepts connections but no X server answers there", async () => {
  const { server, display } = await startXvfb();
  server.kill("SIGKILL");
  await ended(server);
  rmSync(xSocketPath(display), { force: true });
  const holder = createServer().listen(xSocketPath(display));
  try {
    await once(holder, "listening");
    assert.deepEqual(await forgetEndedDisplay({ display, holder: server.pid }), [xLockPath(display), xSocketPath(display)]);
  } finally {
    holder.close();
    rmSync(xSocketPath(display), { force: true });
  }
});

// GNOME's compositor holds a second, private display next to the one it hands out.
test("a compositor the tests start frees every display it held once it is stopped", async () => {
  const held = () => readdirSync("/tmp").filter((name) => /^\.X\d+-lock$/.test(name));
  const before = held();
  const desktop = await startCompositor("mutter");
  const taken = held().filter((name) => !before.includes(name));
  await desktop.stop();
  assert.ok(taken.length > 0, "the compositor took no display");
  for (const lock of taken) assertFreed(`:${lock.match(/\d+/)[0]}`);
});

function withoutTestContext() {
  const env = { ...process.env };
  delete env.NODE_TEST_CONTEXT;
  return env;
}

test("the file runner fails a file that leaves a process or a display behind, and clears both", () => {
  const dir = mkdtempSync(join(tmpdir(), "quillet-leftovers-"));
  const report = join(dir, "left.json");
  let left = null;
  try {
    const run = spawnSync(process.execPath, [join(repoRoot, "tests", "e2e", "run-files.mjs"), join(repoRoot, "tests", "e2e", "fixtures", "leaves-things-behind.mjs")], {
      // Run as from a terminal, not as a file of this test run.
      env: { ...withoutTestContext(), QUILLET_LEFT_BEHIND: report },
      encoding: "utf8",
      timeout: 120000,
    });
    left = JSON.parse(readFileSync(report, "utf8"));
    assert.equal(run.status, 1, run.stdout + run.stderr);
    assert.match(run.stderr, new RegExp(`left processes running, now stopped:\\n\\s+${left.sleeper} sleep 300`));
    assert.match(run.stderr, new RegExp(`left ${xLockPath(left.display)} and ${xSocketPath(left.display)} of display ${left.display} behind`));
    assert.equal(isAlive(left.sleeper), false);
    assertFreed(left.display);
  } finally {
    if (left && isAlive(left.sleeper)) process.kill(left.sleeper, "SIGKILL");
    rmSync(dir, { recursive: true, force: true });
  }
});
