// The window's two shapes, watched from outside as the user's desktop sees them: the 56 × 56
// floating icon and the expanded window, reached by the commands and by minimizing, on the
// window managers people run: openbox, GNOME's mutter and KDE's kwin (both with Xwayland).
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, beforeEach, describe, test } from "node:test";

import { currentDesktop, startCompositor } from "./desktops.mjs";
import { forgetEndedDisplay, ownDisplay } from "./displays.mjs";
import { run, startApp, stopOnFailure, waitFor } from "./harness.mjs";

const dockEvents = ["dock-collapsed", "dock-expanded", "dock-collapse-failed"];

function numbers(text) {
  return (text.match(/=\s*(.*)$/m)?.[1] ?? "").split(",").map((item) => Number(item.trim()));
}

/**
 * The window's frame: its top-left corner (what the program places), the client area's size
 * and the frame's thickness. A window that asked for no decorations has no frame, whatever
 * _NET_FRAME_EXTENTS still says (mutter leaves the decorated window's value there).
 */
async function frame(app) {
  const client = await app.geometry();
  const motif = numbers(await app.xprop("_MOTIF_WM_HINTS"));
  const wantsFrame = !(motif.length >= 3 && (motif[0] & 2) !== 0 && motif[2] === 0);
  const extents = /= \d/.test(await app.xprop("_NET_FRAME_EXTENTS")) ? numbers(await app.xprop("_NET_FRAME_EXTENTS")) : [0, 0, 0, 0];
  const [left, right, top, bottom] = wantsFrame ? extents : [0, 0, 0, 0];
  // Under Xwayland a minimized window stays mapped: only its state tells it is not shown.
  const hidden = /Iconic/.test(await app.xprop("WM_STATE")) || /_NET_WM_STATE_HIDDEN/.test(await app.xprop("_NET_WM_STATE"));
  return {
    ...client,
    hidden,
    frameX: client.x - left,
    frameY: client.y - top,
    frameWidth: client.width + left + right,
    frameHeight: client.height + top + bottom,
    decorated: wantsFrame,
  };
}

async function settled(app, accept, what) {
  let last;
  try {
    return await waitFor(
      async () => {
        last = await frame(app);
        return last.mapped && !last.hidden && accept(last) ? last : null;
      },
      { what, timeoutMs: 10000 },
    );
  } catch (error) {
    throw new Error(`${error.message}; the window was ${JSON.stringify(last)}`);
  }
}

/**
 * Like settled(), but the window must also have stopped changing: the same frame in two
 * readings a little apart, so a shape passing by on the way to the last one does not count.
 */
async function steady(app, accept, what) {
  let previous = null;
  return settled(
    app,
    (f) => {
      const same = previous !== null && JSON.stringify(previous) === JSON.stringify(f);
      previous = accept(f) ? f : null;
      return same;
    },
    what,
  );
}

const isIcon = (f) => f.width === 56 && f.height === 56 && !f.decorated;
const atIcon = (x, y) => (f) => isIcon(f) && f.frameX === x && f.frameY === y;
const sameClient = (g) => (f) => f.decorated && f.x === g.x && f.y === g.y && f.width === g.width && f.height === g.height;

async function command(app, name, args) {
  const answer = await app.invoke(name, args);
  assert.deepEqual(answer, { ok: true, value: null }, `${name} answered ${JSON.stringify(answer)}`);
}

async function clearEvents(app) {
  await app.driver.executeScript("window.__recorded.length = 0");
}

async function expectEvents(app, expected) {
  await waitFor(async () => (await app.events()).length >= expected.length, { what: expected.join(", "), timeoutMs: 5000 });
  assert.deepEqual(await app.events(), expected);
}

/** The work area the window manager declares for the current desktop; kwin declares none, so the screen. */
async function workArea(app) {
  const declared = await app.x("xprop", "-root", "_NET_WORKAREA");
  if (/= \d/.test(declared)) {
    const [x, y, width, height] = numbers(declared);
    return { x, y, width, height };
  }
  const screen = await app.x("xwininfo", "-root");
  const field = (label) => Number(screen.match(new RegExp(`${label}:\\s+(\\d+)`))[1]);
  return { x: 0, y: 0, width: field("Width"), height: field("Height") };
}

const frameInside = (area) => (f) =>
  isExpanded(f) && f.frameX >= area.x && f.frameY >= area.y &&
  f.frameX + f.frameWidth <= area.x + area.width && f.frameY + f.frameHeight <= area.y + area.height;

const isExpanded = (f) => f.decorated && f.width >= 620 && f.height >= 420;

/** Expands the icon and waits for the expanded window to have come to rest. */
async function expandAndSettle(app, what) {
  await command(app, "expand_from_edge");
  return steady(app, isExpanded, what);
}

for (const desktopName of ["openbox", "mutter", "kwin"]) {
  describe(`edge docking on ${desktopName}`, () => {
    let desktop;
    let app;
    const stopAll = async () => {
      try {
        if (app) assert.equal(await app.stop(), 0);
      } finally {
        await desktop?.stop();
      }
    };
    before(() =>
      stopOnFailure(async () => {
        desktop = desktopName === "openbox" ? currentDesktop() : await startCompositor(desktopName);
        app = await startApp({ env: desktop.env });
        await app.windowId();
        await app.recordEvents(dockEvents);
        await settled(app, (f) => f.decorated && f.width === 900 && f.height === 620, "the expanded window");
      }, stopAll),
    );
    after(stopAll);
    // Minimizing the icon expands it. mutter offers no minimize for a window without a
    // taskbar entry, as nothing could bring it back: there the icon stays on screen, and its
    // double click (the expand command) is the way back.
    const minimizeIcon = async (app) => {
      await app.x("xdotool", "windowminimize", await app.windowId());
      if (desktopName !== "mutter") return;
      assert.doesNotMatch(await app.xprop("_NET_WM_ALLOWED_ACTIONS"), /_NET_WM_ACTION_MINIMIZE/);
      await steady(app, isIcon, "the icon still on screen");
      await command(app, "expand_from_edge");
    };
    // Each test starts from the expanded window, whatever the one before it left.
    beforeEach(async () => {
      if (isIcon(await frame(app))) await expandAndSettle(app, "the expanded window before the test");
    });

    test("collapse gives the undecorated 56 × 56 icon at the window's corner, off the taskbar, above only when pinned", async () => {
      for (const pinned of [true, false]) {
        await command(app, "set_pinned", { pinned });
        await clearEvents(app);
        const before = await frame(app);

        await command(app, "collapse_to_edge", { edge: "float" });
        await settled(app, atIcon(before.frameX, before.frameY), `the icon at (${before.frameX}, ${before.frameY})`);
        const state = await app.xprop("_NET_WM_STATE");
        assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/, `pinned ${pinned}`);
        // Off the taskbar only: pagers and window switching may still offer it to the keyboard.
        assert.doesNotMatch(state, /_NET_WM_STATE_SKIP_PAGER/, `pinned ${pinned}`);
        assert.equal(/_NET_WM_STATE_ABOVE/.test(state), pinned, `pinned ${pinned}: ${state}`);
        assert.match(await app.xprop("WM_NORMAL_HINTS"), /minimum size: 56 by 56[\s\S]*maximum size: 56 by 56/);

        await command(app, "expand_from_edge");
        await settled(app, sameClient(before), `the window back at ${JSON.stringify(before)}`);
        assert.doesNotMatch(await app.xprop("_NET_WM_STATE"), /_NET_WM_STATE_SKIP_TASKBAR/, `pinned ${pinned}`);
        await expectEvents(app, ["dock-collapsed", "dock-expanded"]);
      }
      await command(app, "set_pinned", { pinned: true });
    });

    test("expand gives back the exact size and place, cycle after cycle, and keeps the least size", async () => {
      await app.x("xdotool", "windowsize", await app.windowId(), 916, 659);
      const start = await settled(app, (f) => f.width === 916 && f.height === 659, "the window resized to 916 × 659");
      for (let cycle = 1; cycle <= 3; cycle++) {
        await command(app, "collapse_to_edge", { edge: "" });
        await settled(app, isIcon, `the icon, cycle ${cycle}`);
        await command(app, "expand_from_edge");
        await settled(app, sameClient(start), `the window as it was, cycle ${cycle}`);
      }
      assert.match(await app.xprop("WM_NORMAL_HINTS"), /minimum size: 620 by 420/);
      assert.doesNotMatch(await app.xprop("WM_NORMAL_HINTS"), /maximum size/);
    });

    test("the icon stays where it is dragged; a spot half off the screen is pulled back inside", async () => {
      const area = await workArea(app);
      const inside = (x, y) => [
        Math.min(Math.max(x, area.x + 8), area.x + area.width - 56 - 8),
        Math.min(Math.max(y, area.y + 8), area.y + area.height - 56 - 8),
      ];
      // openbox leaves a window where it is dragged; mutter and kwin keep it on screen
      // themselves. Either way the icon comes back wholly inside, 8 pixels from the edge.
      const keepsDraggedSpot = desktopName === "openbox";
      const cases = [
        { name: "inside the screen", dragTo: [300, 400], offScreen: false },
        { name: "half off the right edge", dragTo: [area.x + area.width - 30, 500], offScreen: true },
      ];
      for (const c of cases) {
        await command(app, "collapse_to_edge", { edge: "float" });
        const from = await settled(app, isIcon, "the icon");
        await app.x("xdotool", "windowmove", await app.windowId(), ...c.dragTo);
        const moved = (f) => isIcon(f) && (f.frameX !== from.frameX || f.frameY !== from.frameY);
        const dragged = await steady(app, moved, `${c.name}: the icon dragged`);
        if (keepsDraggedSpot || !c.offScreen) assert.deepEqual([dragged.frameX, dragged.frameY], c.dragTo, c.name);
        await expandAndSettle(app, `${c.name}: the expanded window`);

        await command(app, "collapse_to_edge", { edge: "float" });
        const placed = inside(dragged.frameX, dragged.frameY);
        await settled(app, atIcon(...placed), `${c.name}: the icon at (${placed}), dragged to (${dragged.frameX}, ${dragged.frameY})`);
        await expandAndSettle(app, `${c.name}: the expanded window`);
      }
    });

    test("minimizing the window floats it, and minimizing the icon expands it", async () => {
      const before = await steady(app, isExpanded, "the expanded window");
      await clearEvents(app);

      await app.x("xdotool", "windowminimize", await app.windowId());
      await settled(app, isIcon, "the icon instead of a minimized window");
      await minimizeIcon(app);
      await settled(app, sameClient(before), `the expanded window back where it was, ${JSON.stringify(before)}`);
      await expectEvents(app, ["dock-collapsed", "dock-expanded"]);
    });

    test("a window dragged past an edge comes back with its whole frame inside the work area, and stays so", async () => {
      const area = await workArea(app);
      const corners = [
        { name: "bottom-left", to: [area.x - 40, area.y + area.height - 300] },
        { name: "top-right", to: [area.x + area.width - 600, area.y] },
        { name: "bottom-right", to: [area.x + area.width - 500, area.y + area.height - 200] },
      ];
      for (const corner of corners) {
        const before = await steady(app, isExpanded, `${corner.name}: the expanded window`);
        await app.x("xdotool", "windowmove", await app.windowId(), ...corner.to);
        await settled(app, (f) => f.frameX !== before.frameX || f.frameY !== before.frameY, `${corner.name}: the window dragged`);
        let back;
        for (let cycle = 1; cycle <= 2; cycle++) {
          await app.x("xdotool", "windowminimize", await app.windowId());
          await settled(app, isIcon, `${corner.name}: the icon, cycle ${cycle}`);
          await minimizeIcon(app);
          const now = await steady(app, frameInside(area), `${corner.name}: the whole frame inside ${JSON.stringify(area)}, cycle ${cycle}`);
          if (back) assert.deepEqual(now, back, `${corner.name}: cycle ${cycle} gives back what cycle 1 did`);
          back = now;
        }
        assert.deepEqual([back.width, back.height], [916, 659], `${corner.name}: the size is kept`);
      }
    });

    test("with a panel along the bottom, a window dragged onto it comes back with its whole frame above it", async (t) => {
      if (desktopName === "kwin") {
        // kwin on Wayland tells X programs no work area, panels or not (see the README).
        t.skip("kwin declares no work area to X programs");
        return;
      }
      const screen = await workArea(app);
      const panel = spawn(
        "trayer",
        ["--edge", "bottom", "--align", "left", "--widthtype", "percent", "--width", "100", "--height", "48",
          "--SetDockType", "true", "--SetPartialStrut", "true", "--transparent", "false"],
        { env: { ...process.env, ...desktop.env }, stdio: "ignore" },
      );
      try {
        const area = await waitFor(
          async () => {
            const now = await workArea(app);
            return now.height < screen.height ? now : null;
          },
          { what: "the panel's room taken off the work area", timeoutMs: 20000 },
        );
        const before = await steady(app, isExpanded, "the expanded window");
        await app.x("xdotool", "windowmove", await app.windowId(), area.x + 100, area.y + area.height - 200);
        // mutter itself keeps the frame off the panel; openbox lets it go there.
        await settled(app, (f) => f.frameX !== before.frameX || f.frameY !== before.frameY, "the window dragged onto the panel");
        await command(app, "collapse_to_edge", { edge: "float" });
        await settled(app, isIcon, "the icon");
        await command(app, "expand_from_edge");
        await steady(app, frameInside(area), `the whole frame inside ${JSON.stringify(area)}`);
      } finally {
        panel.kill();
        await waitFor(() => panel.exitCode !== null || panel.signalCode !== null, { what: "the panel to end" });
      }
    });

    test("twenty collapse and expand pairs sent back to back end exact, with the icon's spot kept", async () => {
      await command(app, "collapse_to_edge", { edge: "float" });
      await settled(app, isIcon, "the icon");
      await app.x("xdotool", "windowmove", await app.windowId(), 300, 300);
      await settled(app, atIcon(300, 300), "the icon dragged to (300, 300)");
      const expanded = await expandAndSettle(app, "the expanded window");

      const answers = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        (async () => {
          const answers = [];
          for (let pair = 0; pair < 20; pair++) {
            answers.push(await window.quillet.invoke("collapse_to_edge", { edge: "float" }).then(() => "ok", String));
            answers.push(await window.quillet.invoke("expand_from_edge", {}).then(() => "ok", String));
          }
          return answers;
        })().then(done, (error) => done([String(error)]));`);
      assert.deepEqual(new Set(answers), new Set(["ok"]));
      await settled(app, sameClient(expanded), `the window as it was, ${JSON.stringify(expanded)}`);

      await command(app, "collapse_to_edge", { edge: "float" });
      await settled(app, atIcon(300, 300), "the icon at its spot (300, 300)");
      await expandAndSettle(app, "the expanded window");
    });

    test("a collapse and an expand while the desktop is shown leave the window on screen", async () => {
      // openbox unmaps the windows while it shows the desktop; mutter minimizes them, which
      // floats the window or expands the icon; kwin hides them in the compositor, out of the
      // X server's sight. Whatever the desktop did, the window is shown after the command.
      for (const [name, args, accept] of [
        ["collapse_to_edge", { edge: "float" }, isIcon],
        ["expand_from_edge", undefined, isExpanded],
      ]) {
        await app.x("wmctrl", "-k", "on");
        if (desktopName === "openbox") {
          await waitFor(async () => !(await app.geometry()).mapped, { what: "the desktop shown", timeoutMs: 5000 });
        } else {
          await steady(app, () => true, "the window after the desktop is shown");
        }
        await command(app, name, args);
        await settled(app, accept, `${name}: the window on screen`);
        await waitFor(
          async () => (await app.xprop("WM_STATE")).includes("Normal") && !(await app.xprop("_NET_WM_STATE")).includes("HIDDEN"),
          { what: `${name}: the window neither minimized nor hidden`, timeoutMs: 5000 },
        );
      }
      await app.x("wmctrl", "-k", "off");
    });
  });
}

// A second desktop with two monitors side by side: a full HD one on the left and a 1280 × 720
// one on its right. Xvfb offers a single RandR output and GTK counts monitors by output, so
// this desktop runs the X server with its dummy video driver, which has several.
const twoMonitorConfig = `
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3200 1080
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
`;

async function startTwoMonitorDesktop() {
  const dir = mkdtempSync(join(tmpdir(), "quillet-monitors-"));
  const config = join(dir, "xorg.conf");
  writeFileSync(config, twoMonitorConfig);
  mkdirSync(join(dir, "conf.d"));
  let number = 600 + Math.floor(Math.random() * 300);
  while (existsSync(`/tmp/.X11-unix/X${number}`)) number++;
  const display = `:${number}`;
  const env = { ...process.env, DISPLAY: display };
  const processes = [];
  let owned = null;
  // Each process is waited for, so that the X server's lock is checked once it has ended.
  const stop = async () => {
    for (const child of processes.reverse()) {
      if (child.exitCode === null && child.signalCode === null) {
        const ended = new Promise((done) => child.once("exit", done));
        child.kill();
        await ended;
      }
    }
    if (owned) await forgetEndedDisplay(owned);
  };
  try {
    processes.push(
      spawn("Xorg", [display, "-config", config, "-configdir", join(dir, "conf.d"), "-logfile", join(dir, "xorg.log"),
        "-noreset", "-nolisten", "tcp", "-sharevts", "-novtswitch"], { stdio: "ignore" }),
    );
    await waitFor(() => run("xdpyinfo", [], { env }).then(() => true), { what: `the X server on ${display}`, timeoutMs: 20000 });
    owned = ownDisplay(display, processes[0].pid);
    const xrandr = (...args) => run("xrandr", args, { env });
    await xrandr("--newmode", "left", "148.5", "1920", "2008", "2052", "2200", "1080", "1084", "1089", "1125");
    await xrandr("--newmode", "right", "74.25", "1280", "1390", "1430", "1650", "720", "725", "730", "750");
    await xrandr("--addmode", "DUMMY0", "left");
    await xrandr("--addmode", "DUMMY1", "right");
    await xrandr("--fb", "3200x1080", "--output", "DUMMY0", "--mode", "left", "--pos", "0x0", "--primary",
      "--output", "DUMMY1", "--mode", "right", "--pos", "1920x0");
    await waitFor(async () => (await xrandr("--listmonitors")).includes("Monitors: 2"), { what: "two monitors" });
    processes.push(spawn("openbox", ["--sm-disable"], { env, stdio: "ignore" }));
    await waitFor(async () => (await run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { env })).includes("window id"), {
      what: "openbox",
    });
  } catch (error) {
    await stop();
    throw error;
  }
  return { display, stop };
}

describe("edge docking on two monitors", () => {
  let desktop;
  let app;
  const stopAll = async () => {
    try {
      assert.equal(await app?.stop(), 0);
    } finally {
      await desktop?.stop();
    }
  };
  before(() =>
    stopOnFailure(async () => {
      desktop = await startTwoMonitorDesktop();
      app = await startApp({ env: { DISPLAY: desktop.display } });
      await app.windowId();
    }, stopAll),
  );
  after(stopAll);

  test("the icon dragged to the other monitor expands there, pulled into its work area", async () => {
    const before = await settled(app, (f) => f.decorated && f.frameX + f.width <= 1920, "the window on the left monitor");
    await command(app, "collapse_to_edge", { edge: "float" });
    await settled(app, isIcon, "the icon");
    await app.x("xdotool", "windowmove", await app.windowId(), 2500, 300);
    await settled(app, atIcon(2500, 300), "the icon on the right monitor");

    await command(app, "expand_from_edge");
    // The saved place is left of the right monitor and its height too great for it: the
    // window comes back at the monitor's left edge, as low as its 720 pixels allow with the
    // whole frame on the monitor.
    const expected = { frameX: 1920, frameY: 720 - before.frameHeight, width: before.width, height: before.height };
    const back = await settled(
      app,
      (f) => f.decorated && f.frameX === expected.frameX && f.frameY === expected.frameY,
      `the window at (${expected.frameX}, ${expected.frameY}) on the right monitor`,
    );
    assert.deepEqual({ frameX: back.frameX, frameY: back.frameY, width: back.width, height: back.height }, expected);
  });
});
