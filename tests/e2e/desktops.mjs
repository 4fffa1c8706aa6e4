// The desktops the docking tests run on: the openbox desktop the run already has, and GNOME's
// and KDE's compositors (mutter, kwin_wayland), each started headless with Xwayland for the
// one test file that needs it, on a bus and a runtime folder of its own.
import { spawn } from "node:child_process";
import { appendFileSync, chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { displaysHeldBy, forgetEndedDisplay, ownDisplay, xLockPath } from "./displays.mjs";
import { artifactsDir, run, waitFor } from "./harness.mjs";

const width = 1920;
const height = 1080;

// A compositor runs this once its X server is up: it hands over the display's address and
// then waits, since a compositor may end with the last program it started. Compositors start
// it in a session of its own, out of reach of the signal that stops them, so it waits only as
// long as the address it handed over is there: the desktop's folder goes when it is stopped.
const reportDisplay = (file) => `#!/bin/sh
printf 'DISPLAY=%s\\nXAUTHORITY=%s\\n' "$DISPLAY" "$XAUTHORITY" > "${file}.part"
mv "${file}.part" "${file}"
while [ -e "${file}" ]; do sleep 1; done
`;

const compositors = {
  mutter: (dir, socket, report) => ({
    command: "mutter",
    args: ["--headless", "--wayland", "--virtual-monitor", `${width}x${height}`, "--wayland-display", socket, "--", report],
  }),
  kwin: (dir, socket, report) => ({
    command: kwinWithoutFileCapabilities(dir),
    args: ["--virtual", "--xwayland", "--width", String(width), "--height", String(height), "--socket", socket,
      "--no-lockscreen", "--no-global-shortcuts", report],
  }),
};

// Debian's kwin_wayland carries the cap_sys_resource file capability (to raise its own
// scheduling priority). Where the capability is outside the bounding set, as in most
// containers, the kernel refuses to start such a file at all; a copy without it starts
// anywhere. KWin loads its own platform plugin only into a program named kwin_wayland.
function kwinWithoutFileCapabilities(dir) {
  const copy = join(dir, "bin", "kwin_wayland");
  mkdirSync(join(dir, "bin"));
  copyFileSync("/usr/bin/kwin_wayland", copy);
  chmodSync(copy, 0o755);
  return copy;
}

function parseReport(text) {
  return Object.fromEntries(
    text
      .split("\n")
      .filter((line) => line.includes("="))
      .map((line) => [line.slice(0, line.indexOf("=")), line.slice(line.indexOf("=") + 1)]),
  );
}

/** Ends every process of a process group: politely, then for sure. */
async function stopGroup(pid) {
  const alive = () => {
    try {
      process.kill(-pid, 0);
      return true;
    } catch {
      return false;
    }
  };
  const signal = (name) => {
    try {
      process.kill(-pid, name);
    } catch {}
  };
  signal("SIGTERM");
  try {
    await waitFor(() => !alive(), { timeoutMs: 10000, what: "the compositor to end" });
  } catch {
    signal("SIGKILL");
    await waitFor(() => !alive(), { timeoutMs: 5000, what: "the compositor to be killed" });
  }
}

/** Whether the X server at `env` (none yet: not started) no longer answers. */
async function xServerGone(env) {
  if (!env) return false;
  return run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { env: { ...process.env, ...env } }).then(
    () => false,
    () => true,
  );
}

/**
 * Starts `name` ("mutter" or "kwin") headless with Xwayland. Answers the environment that
 * reaches its X server, the compositor's log, and `stop()`, which ends it and everything it
 * started. A compositor that does not come up is stopped and its log shown in the error.
 */
export async function startCompositor(name) {
  const dir = mkdtempSync(join(tmpdir(), `quillet-${name}-`));
  const runtime = join(dir, "runtime");
  mkdirSync(runtime, { mode: 0o700 });
  const reportFile = join(dir, "display");
  const report = join(dir, "report-display");
  writeFileSync(report, reportDisplay(reportFile), { mode: 0o755 });
  const logFile = join(dir, "compositor.log");
  const { command, args } = compositors[name](dir, `quillet-${name}`, report);

  const env = { ...process.env, XDG_RUNTIME_DIR: runtime };
  for (const variable of ["DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"]) delete env[variable];
  const log = openSync(logFile, "w");
  // In a process group of its own, so that stopping it reaches its bus, Xwayland and helpers.
  // Its folder is the working folder, so that a core file of a crashed Xwayland (started with
  // -core) goes away with the folder rather than into the checkout.
  const child = spawn("dbus-run-session", ["--", command, ...args], {
    cwd: dir,
    env,
    detached: true,
    stdio: ["ignore", log, log],
  });
  const desktop = {
    name,
    log: () => (existsSync(logFile) ? readFileSync(logFile, "utf8") : ""),
    stop: async () => {
      try {
        // A compositor or X server that ended on its own leaves the compositor's log for a look,
        // and tells the file runner, which runs the file once more.
        if (child.exitCode !== null || child.signalCode !== null || (await xServerGone(desktop.env))) {
          mkdirSync(artifactsDir, { recursive: true });
          const kept = join(artifactsDir, `${name}-${child.pid}.log`);
          copyFileSync(logFile, kept);
          process.stderr.write(`${name} or its X server ended before the tests were done; its log is ${kept}\n`);
          if (process.env.QUILLET_DESKTOP_ENDED_FILE) appendFileSync(process.env.QUILLET_DESKTOP_ENDED_FILE, `${kept}\n`);
        }
        await stopGroup(child.pid);
        for (const owned of desktop.owned ?? []) await forgetEndedDisplay(owned);
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    },
  };
  try {
    const reported = await waitFor(
      () => {
        if (child.exitCode !== null) throw new Error(`${name} exited with status ${child.exitCode}`);
        return existsSync(reportFile) && parseReport(readFileSync(reportFile, "utf8"));
      },
      { timeoutMs: 60000, what: `${name} to start its X server` },
    );
    desktop.env = { DISPLAY: reported.DISPLAY, ...(reported.XAUTHORITY ? { XAUTHORITY: reported.XAUTHORITY } : {}) };
    const xEnv = { ...process.env, ...desktop.env };
    await waitFor(async () => (await run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { env: xEnv })).includes("window id"), {
      timeoutMs: 30000,
      what: `${name} to manage windows on ${reported.DISPLAY}`,
    });
    desktop.display = reported.DISPLAY;
    const shown = ownDisplay(reported.DISPLAY);
    const others = shown.holder === null ? [] : displaysHeldBy(shown.holder).filter((display) => xLockPath(display) !== xLockPath(shown.display));
    desktop.owned = [shown, ...others.map((display) => ownDisplay(display))];
    return desktop;
  } catch (error) {
    const text = desktop.log();
    await desktop.stop();
    throw new Error(`${error.message}\n${name}'s log:\n${text}`);
  }
}

/** The openbox desktop the test run is on; there is nothing to stop. */
export function currentDesktop() {
  return { name: "openbox", display: process.env.DISPLAY, env: { DISPLAY: process.env.DISPLAY }, log: () => "", stop: async () => {} };
}
