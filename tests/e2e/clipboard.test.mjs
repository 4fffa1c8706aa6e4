// What was copied in Quillet is still on the clipboard after Quillet has ended: as it quits, it
// hands the clipboard's text to the desktop's clipboard manager (here Xfce's, in xfsettingsd).
// A desktop without a manager, or with one that never answers, does not hold the quit up.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { test } from "node:test";

import { freshHome, repoRoot, run, startApp, stopOnFailure, waitFor } from "./harness.mjs";
import { altF4, clickOnScreen, setText } from "./page-tools.mjs";

const managerTool = join(repoRoot, "tests", "e2e", "clipboard-manager.py");
// Quit waits for the page's last save (a second at most) and then for the manager; GTK alone
// would wait ten seconds for a manager that does not answer.
const quitBoundMs = 6000;

/** Ends `child` and waits until it has ended. */
async function stopProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = once(child, "exit");
  child.kill();
  await ended;
}

/** Stops `children` one by one, the last started first. */
async function stopAll(children) {
  for (const child of [...children].reverse()) await stopProcess(child);
}

const managerRuns = async () => (await run(managerTool, ["running"])).trim() === "yes";

/**
 * xfsettingsd, whose clipboard manager keeps an ending program's clipboard, with the settings
 * store it needs (xfconfd) on a session bus of their own, in a home folder of their own.
 */
async function startXfceClipboardManager() {
  const home = freshHome();
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local", "share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_RUNTIME_DIR: join(home, "runtime"),
    // No accessibility bus: nothing here reads these programs, and the bus would outlive them.
    NO_AT_BRIDGE: "1",
  };
  const started = [];
  const start = (command, args, stdout = "ignore") => {
    const child = spawn(command, args, { env, stdio: ["ignore", stdout, "ignore"] });
    started.push(child);
    return child;
  };
  const stop = () => stopAll(started);
  await stopOnFailure(async () => {
    const bus = start("dbus-daemon", ["--session", "--nofork", "--print-address=1"], "pipe");
    const [address] = await once(createInterface({ input: bus.stdout }), "line");
    env.DBUS_SESSION_BUS_ADDRESS = address;
    const xfconfd = (await run("dpkg", ["-L", "xfconf"])).split("\n").find((path) => path.endsWith("/xfconfd"));
    start(xfconfd, []);
    start("xfsettingsd", ["--no-daemon"]);
    await waitFor(managerRuns, { timeoutMs: 20000, what: "xfsettingsd's clipboard manager" });
  }, stop);
  return { stop };
}

/** A clipboard manager that has hung: it owns the manager's selection and never answers. */
async function startSilentManager() {
  const child = spawn(managerTool, ["silent"], { stdio: ["ignore", "pipe", "inherit"] });
  await stopOnFailure(() => once(createInterface({ input: child.stdout }), "line"), () => stopProcess(child));
  return { stop: () => stopProcess(child) };
}

const managers = {
  "Xfce's clipboard manager": startXfceClipboardManager,
  "no clipboard manager": async () => {
    assert.equal(await managerRuns(), false, "a clipboard manager runs on the test desktop");
    return { stop: async () => {} };
  },
  "a clipboard manager that never answers": startSilentManager,
};

const copyWays = {
  "Ctrl+Enter": (app) => app.x("xdotool", "key", "--clearmodifiers", "ctrl+Return"),
  "Ctrl+A, Ctrl+C": (app) => app.x("xdotool", "key", "--clearmodifiers", "ctrl+a", "ctrl+c"),
};

const quitWays = {
  "Quit in the close dialog": async (app) => {
    await altF4(app);
    await waitFor(() => app.driver.executeScript("return document.getElementById('closeDialog').classList.contains('open')"), {
      what: "the close dialog",
    });
    // Clicked from a timer: the window goes while the driver would wait for its click's answer.
    await app.driver.executeScript("setTimeout(() => document.getElementById('closeAppBtn').click(), 0)");
  },
  // As a session's end asks.
  SIGTERM: (app) => process.kill(app.pid, "SIGTERM"),
};

/** The clipboard's text; empty when nothing offers text there (no owner at all, say). */
async function clipboardText(env) {
  const targets = await run("xclip", ["-o", "-selection", "clipboard", "-t", "TARGETS"], { env }).catch(() => "");
  return targets.split("\n").includes("UTF8_STRING") ? run("xclip", ["-o", "-selection", "clipboard"], { env }) : "";
}

const shortText = "the result, kept — 结果 ✓\nsecond line";
// Long enough that the manager takes it for longer than Quillet waits for a manager to begin.
const longText = "a long result — 结果 ✓\n".repeat(75000);

const rows = [
  { manager: "Xfce's clipboard manager", copy: "Ctrl+Enter", quit: "Quit in the close dialog", text: shortText, kept: true },
  { manager: "Xfce's clipboard manager", copy: "Ctrl+A, Ctrl+C", quit: "SIGTERM", text: shortText, kept: true },
  { manager: "Xfce's clipboard manager", copy: "Ctrl+Enter", quit: "SIGTERM", text: longText, kept: true },
  { manager: "no clipboard manager", copy: "Ctrl+Enter", quit: "Quit in the close dialog", text: shortText, kept: false },
  { manager: "a clipboard manager that never answers", copy: "Ctrl+Enter", quit: "SIGTERM", text: shortText, kept: false },
];

for (const { manager, copy, quit, text, kept } of rows) {
  const what = `${text === longText ? "a long text" : "text"} copied by ${copy}`;
  const outcome = kept ? "is still on the clipboard" : "is gone";
  test(`with ${manager}, ${what} ${outcome} after ${quit}${kept ? "" : ", which is not held up"}`, async () => {
    const desktop = await managers[manager]();
    try {
      const app = await startApp();
      try {
        await setText(app, text);
        await clickOnScreen(app, "editor");
        await copyWays[copy](app);
        await waitFor(async () => (await clipboardText(app.env)) === text, { what: "the copied text on the clipboard" });
        const asked = Date.now();
        await quitWays[quit](app);
        await app.waitForExit();
        const tookMs = Date.now() - asked;
        assert.equal(await clipboardText(app.env), kept ? text : "");
        if (!kept) assert.ok(tookMs < quitBoundMs, `the quit took ${tookMs} ms`);
      } finally {
        await app.stop();
      }
    } finally {
      await desktop.stop();
    }
  });
}
