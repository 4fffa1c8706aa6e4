// The quit rule, pinning, and the tray icon in both kinds of notification area.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, test } from "node:test";

import { freshHome, LineClient, quilletBinary, repoRoot, startApp, startXEmbedTray, stopOnFailure, waitFor } from "./harness.mjs";
import { waitForShape } from "./page-tools.mjs";

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const windowIcon = join(repoRoot, "data", "icons", "hicolor", "16x16", "apps", "local.quillet.Quillet.png");
// Long enough for an ignored click to have shown an effect if it had one.
const settleMs = 800;

/** A session bus of the test's own, so that only the fake watcher (if any) lives on it. */
async function startPrivateBus() {
  const daemon = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const address = await new Promise((resolve, reject) => {
    createInterface({ input: daemon.stdout }).once("line", resolve);
    daemon.once("exit", (code) => reject(new Error(`dbus-daemon exited with ${code}`)));
  });
  return { address, stop: () => daemon.kill() };
}

/** Drives fake-sni-watcher.py over its line protocol. */
class FakeWatcher extends LineClient {
  static start(busAddress, args = []) {
    const child = spawn(join(repoRoot, "tests", "e2e", "fake-sni-watcher.py"), args, {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: busAddress },
      stdio: ["pipe", "pipe", "inherit"],
    });
    return LineClient.ready(new FakeWatcher(child), "the watcher to own its name");
  }

  registrations() {
    return this.messages.filter((message) => message.event === "registered");
  }

  async get(service, property) {
    return (await this.request({ service, get: property })).value;
  }

  async call(service, method, args = [0, 0]) {
    return (await this.request({ service, call: method, args })).value;
  }
}

/** The window's 16 × 16 icon as the tray protocol carries it: A, R, G, B for every pixel. */
function iconAsArgb() {
  const rgba = execFileSync("convert", [windowIcon, "-depth", "8", "rgba:-"]);
  const argb = [];
  for (let i = 0; i < rgba.length; i += 4) argb.push(rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2]);
  return argb;
}

/** Another window, given the focus, so that bringing Quillet forward can be seen. */
async function coverQuillet(app) {
  const child = spawn("xmessage", ["-geometry", "400x300+0+0", "-name", "quillet-cover", "cover"], {
    env: app.env,
    stdio: "ignore",
  });
  const stop = () => child.kill();
  const id = await stopOnFailure(async () => {
    const id = await waitFor(
      async () => (await app.x("xdotool", "search", "--classname", "^quillet-cover$").catch(() => "")).trim(),
      { what: "the covering window" },
    );
    await app.x("xdotool", "windowactivate", "--sync", id);
    await waitFor(async () => (await activeWindow(app)) === id, { what: "the covering window to have the focus" });
    return id;
  }, stop);
  return { id, stop };
}

async function activeWindow(app) {
  return (await app.x("xdotool", "getactivewindow")).trim();
}

async function isAbove(app) {
  return (await app.xprop("_NET_WM_STATE")).includes("_NET_WM_STATE_ABOVE");
}

// The events these tests listen for, registered once per program so that each is counted once.
const pageEvents = ["close-choice-requested", "tray-expand-requested"];

async function heard(app, event) {
  return (await app.events()).filter((name) => name === event).length;
}

// The shape change itself is docking's; here it only has to have happened.
async function collapse(app) {
  assert.deepEqual(await app.invoke("collapse_to_edge", { edge: "right" }), { ok: true, value: null });
}

async function expand(app) {
  assert.deepEqual(await app.invoke("expand_from_edge", {}), { ok: true, value: null });
}

/** Every process below `pid`, found through their parent ids. */
function descendants(pid) {
  const table = execFileSync("ps", ["-e", "-o", "pid=,ppid="], { encoding: "utf8" })
    .trim()
    .split("\n")
    .map((line) => line.trim().split(/\s+/).map(Number));
  const found = [];
  for (let parents = [pid]; parents.length > 0; ) {
    parents = table.filter(([, ppid]) => parents.includes(ppid)).map(([child]) => child);
    found.push(...parents);
  }
  return found;
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

describe("closing the window", () => {
  let app;
  before(async () => {
    app = await startApp();
    await stopOnFailure(() => app.recordEvents(pageEvents), () => app.stop());
  });
  after(async () => {
    await app?.stop();
  });

  test("Alt+F4 keeps the window open, in both shapes, and asks the page", async () => {
    const id = await app.windowId();
    for (const [shape, count] of [["expanded", 1], ["floating icon", 2]]) {
      if (shape === "floating icon") await collapse(app);
      await app.x("xdotool", "windowactivate", "--sync", id);
      await app.x("xdotool", "key", "--clearmodifiers", "alt+F4");
      await waitFor(async () => (await heard(app, "close-choice-requested")) === count, {
        what: `close-choice-requested (${shape})`,
      });
      assert.equal(app.exitStatus(), null, `${shape}: the program must keep running`);
      assert.ok((await app.geometry()).mapped, `${shape}: the window must stay on screen`);
    }
    await expand(app);
  });

  test("set_pinned switches always-on-top both ways, and a collapse keeps it off", async () => {
    for (const pinned of [false, true, false]) {
      assert.deepEqual(await app.invoke("set_pinned", { pinned }), { ok: true, value: null });
      await waitFor(async () => (await isAbove(app)) === pinned, { what: `_NET_WM_STATE_ABOVE ${pinned}` });
    }
    await collapse(app);
    await sleep(settleMs);
    assert.equal(await isAbove(app), false, "the floating icon of an unpinned window is not on top");
    await expand(app);
    assert.equal(await isAbove(app), false);
  });

  test("close_app closes the window, the process exits 0 and leaves no process behind", async () => {
    const pid = app.pid;
    const helpers = descendants(pid);
    assert.ok(helpers.length > 0, "the web view runs in processes of its own");
    // The call starts after the driver's script has returned: nothing waits for an answer that
    // the closing page may no longer get to handle (that close_app answers before it asks the
    // window to close is checked by the unit tests, against a recording window).
    await app.driver.executeScript(`setTimeout(() => window.quillet.invoke("close_app", {}), 100)`);
    assert.equal(await app.waitForExit(), 0);
    assert.equal(alive(pid), false);
    await waitFor(() => helpers.every((helper) => !alive(helper)), {
      what: `the web view's processes ${helpers} to end`,
    });
  });
});

describe("the tray icon on a StatusNotifierItem panel", () => {
  let bus;
  let watcher;
  let app;
  let service;
  const stopAll = async () => {
    await app?.stop();
    watcher?.stop();
    bus?.stop();
  };
  before(() =>
    stopOnFailure(async () => {
      bus = await startPrivateBus();
      watcher = await FakeWatcher.start(bus.address);
      app = await startApp({ env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
      await app.recordEvents(pageEvents);
      ({ service } = await watcher.next((message) => message.event === "registered", "the item's registration"));
    }, stopAll),
  );
  after(stopAll);

  test("registers once, named main, titled Quillet, with the window icon as its pixmap", async () => {
    assert.equal(watcher.registrations().length, 1);
    assert.match(service, /^org\.kde\.StatusNotifierItem-\d+-1$/);
    assert.equal(await watcher.get(service, "Id"), "main");
    assert.equal(await watcher.get(service, "Title"), "Quillet");
    assert.equal(await watcher.get(service, "Status"), "Active");
    const [, , tooltipTitle] = await watcher.get(service, "ToolTip");
    assert.equal(tooltipTitle, "Quillet");
    const pixmaps = await watcher.get(service, "IconPixmap");
    assert.equal(pixmaps.length, 1);
    const [width, height, argb] = pixmaps[0];
    assert.deepEqual([width, height], [16, 16]);
    assert.deepEqual(argb, iconAsArgb());
    assert.doesNotMatch(app.log(), /no notification area/);
  });

  test("Activate brings the expanded window forward; ContextMenu and SecondaryActivate do nothing", async () => {
    await app.invoke("set_pinned", { pinned: false });
    const cover = await coverQuillet(app);
    try {
      for (const method of ["ContextMenu", "SecondaryActivate"]) {
        assert.deepEqual(await watcher.call(service, method), []);
      }
      await sleep(settleMs);
      assert.equal(await activeWindow(app), cover.id, "a right or middle click must not raise the window");

      assert.deepEqual(await watcher.call(service, "Activate"), []);
      await waitFor(async () => (await activeWindow(app)) === (await app.windowId()), {
        what: "Quillet to have the focus",
      });
      assert.equal(await heard(app, "tray-expand-requested"), 0);
    } finally {
      cover.stop();
    }
  });

  test("Activate on the floating icon asks the page to expand it", async () => {
    await collapse(app);
    await watcher.call(service, "Activate");
    await waitFor(async () => (await heard(app, "tray-expand-requested")) === 1, {
      what: "tray-expand-requested",
    });
    await expand(app);
  });

  test("registers again with a panel that restarts", async () => {
    watcher.stop();
    watcher = await FakeWatcher.start(bus.address);
    const again = await watcher.next((message) => message.event === "registered", "a registration with the new watcher");
    assert.equal(again.service, service);
    assert.equal(await watcher.get(service, "Id"), "main");
  });
});

describe("without a StatusNotifierWatcher", () => {
  let bus;
  before(async () => {
    bus = await startPrivateBus();
  });
  after(() => bus?.stop());

  test("with no tray at all the program runs and says so in one line", async () => {
    const app = await startApp({ env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
    try {
      await app.windowId();
      const lines = app.log().split("\n").filter((line) => line.includes("no notification area"));
      assert.equal(lines.length, 1, app.log());
      assert.match(lines[0], /StatusNotifierWatcher/);
      assert.deepEqual(await app.invoke("set_pinned", { pinned: true }), { ok: true, value: null });
    } finally {
      assert.equal(await app.stop(), 0);
    }
  });

  test("in an XEmbed tray a left click and Enter act and a right click does not", async () => {
    const trayer = startXEmbedTray();
    const app = await startApp({ env: { DBUS_SESSION_BUS_ADDRESS: bus.address } }).catch((error) => {
      trayer.kill();
      throw error;
    });
    try {
      const icon = await app.trayIconWindow();
      const geometry = await app.x("xdotool", "getwindowgeometry", "--shell", icon);
      const at = Object.fromEntries(geometry.trim().split("\n").map((line) => line.split("=")));
      const [x, y] = [Number(at.X) + Number(at.WIDTH) / 2, Number(at.Y) + Number(at.HEIGHT) / 2];
      assert.doesNotMatch(app.log(), /no notification area/);

      await app.invoke("set_pinned", { pinned: false });
      await app.recordEvents(pageEvents);
      const cover = await coverQuillet(app);
      try {
        await app.x("xdotool", "mousemove", x, y, "click", "3");
        await sleep(settleMs);
        assert.equal(await activeWindow(app), cover.id, "a right click must not raise the window");
        await app.screenshot("tray-xembed-icon");

        await app.x("xdotool", "mousemove", x, y, "click", "1");
        await waitFor(async () => (await activeWindow(app)) === (await app.windowId()), {
          what: "Quillet to have the focus",
        });
      } finally {
        cover.stop();
      }
      // A tray that lets the keyboard reach its icons gives the icon the focus.
      const pressOnIcon = async (key) => {
        await app.x("xdotool", "windowfocus", "--sync", icon);
        await app.x("xdotool", "key", key);
      };
      const coverAgain = await coverQuillet(app);
      try {
        await pressOnIcon("Return");
        await waitFor(async () => (await activeWindow(app)) === (await app.windowId()), {
          what: "Quillet to have the focus after Enter on the tray icon",
        });
      } finally {
        coverAgain.stop();
      }

      await collapse(app);
      await app.x("xdotool", "mousemove", x, y, "click", "3");
      await sleep(settleMs);
      assert.equal(await heard(app, "tray-expand-requested"), 0, "a right click must not ask for the expand");
      await app.x("xdotool", "mousemove", x, y, "click", "1");
      await waitFor(async () => (await heard(app, "tray-expand-requested")) === 1, {
        what: "tray-expand-requested",
      });
      // The page has expanded the window on the request; float it again for the keyboard.
      await waitForShape(app, "expanded");
      await collapse(app);
      await waitForShape(app, "icon");
      await pressOnIcon("space");
      await waitFor(async () => (await heard(app, "tray-expand-requested")) === 2, {
        what: "tray-expand-requested after Space on the tray icon",
      });
    } finally {
      await app.stop();
      trayer.kill();
    }
  });
});

test("a panel that refuses the tray icon stops the start with status 101 and its reason", async () => {
  const bus = await startPrivateBus();
  const watcher = await FakeWatcher.start(bus.address, ["--refuse"]);
  try {
    const env = { ...process.env, HOME: freshHome(), DBUS_SESSION_BUS_ADDRESS: bus.address };
    const result = await new Promise((resolve) => {
      const child = spawn(quilletBinary, [], { env, stdio: ["ignore", "ignore", "pipe"] });
      let stderr = "";
      child.stderr.on("data", (chunk) => (stderr += chunk));
      const timer = setTimeout(() => child.kill("SIGKILL"), 20000);
      child.on("exit", (status) => {
        clearTimeout(timer);
        resolve({ status, stderr });
      });
    });
    assert.equal(result.status, 101, result.stderr);
    assert.match(
      result.stderr,
      /^error while running Quillet: the StatusNotifierWatcher did not take the tray icon: .*this panel takes no items/m,
    );
  } finally {
    watcher.stop();
    bus.stop();
  }
});
