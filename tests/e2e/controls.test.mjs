// The page's controls of the window: pinning, the settings and close dialogs, the floating
// icon and its rail, the keyboard shortcuts; watched in the page and from the desktop, in the
// real program and in Chromium as the Windows page.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { By } from "selenium-webdriver";
import { Select } from "selenium-webdriver/lib/select.js";

import { stopOnFailure, waitFor } from "./harness.mjs";
import {
  altF4,
  click,
  closedDialog,
  doubleClickAt,
  engines,
  inPage,
  openDialog,
  pageState,
  pixelAt,
  press,
  reloadWith,
  seriousViolations,
  settled,
  startIn,
  waitForShape,
  windowShape,
} from "./page-tools.mjs";

/**
 * What the desktop shows of the window and how a person or the system reaches it, in each
 * engine: on the X desktop for the real program; in Chromium, the window the native side
 * holds behind the Windows page, and the browser's own input events.
 */
const desk = {
  webkit: {
    isAbove: async (app) => (await app.xprop("_NET_WM_STATE")).includes("_NET_WM_STATE_ABOVE"),
    askToClose: altF4,
    doubleClickRail: (app) => doubleClickAt(app, [28, 28]),
    raise: (app, event) => app.driver.executeScript("window.quillet.__deliver(arguments[0])", event),
    ready: async (app) => app.x("xdotool", "windowactivate", "--sync", await app.windowId()),
    /** One key such as "shift+Tab", as the keyboard sends it. */
    key: (app, name) => app.x("xdotool", "key", "--clearmodifiers", name, "sleep", "0.2"),
    type: (app, text) => app.x("xdotool", "type", "--delay", "50", text),
    startsAtSignIn: (app) => existsSync(join(app.env.XDG_CONFIG_HOME, "autostart", "quillet.desktop")),
    /** The sign-in entry cannot be written from now on; answers what puts that right. */
    breakAutostart: (app) => {
      // A file where the autostart folder belongs: the entry cannot be written, even by root.
      const folder = join(app.env.XDG_CONFIG_HOME, "autostart");
      rmSync(folder, { recursive: true, force: true });
      mkdirSync(app.env.XDG_CONFIG_HOME, { recursive: true });
      writeFileSync(folder, "not a folder");
      return () => rmSync(folder, { force: true });
    },
  },
  chromium: {
    isAbove: async (app) => (await app.window()).on_top,
    askToClose: (app) => app.requestClose(),
    doubleClickRail: async (app) => app.driver.actions().doubleClick(await app.driver.findElement(By.id("collapsedRail"))).perform(),
    raise: (app, event) => app.emit(event),
    ready: async () => {},
    key: (app, name) => (name === "shift+Tab" ? press(app, "TAB", ["SHIFT"]) : press(app, name.toUpperCase())),
    type: (app, text) => app.driver.actions().sendKeys(text).perform(),
    startsAtSignIn: async (app) => (await app.window()).autostart,
    breakAutostart: (app) => {
      app.failAutostart(true);
      return () => app.failAutostart(false);
    },
  },
};

async function waitForState(app, accept, what) {
  let last;
  try {
    return await waitFor(async () => accept((last = await pageState(app))) && last, { what, timeoutMs: 5000 });
  } catch (error) {
    throw new Error(`${error.message}; the page was ${JSON.stringify(last)}`);
  }
}

/** Floats the window with Escape and waits for both the icon and the page's collapsed look. */
async function floatByEscape(app) {
  await press(app, "ESCAPE");
  await waitForShape(app, "icon");
  await waitForState(app, (s) => s.collapsed, "the collapsed look");
}

async function expandByRail(app) {
  await desk[app.engine].doubleClickRail(app);
  await waitForShape(app, "expanded");
  await waitForState(app, (s) => !s.collapsed, "the normal look");
}

for (const engine of engines) {
  describe(`the page's window controls (${engine})`, () => {
    let app;
    const { isAbove, askToClose, raise } = desk[engine];

    before(async () => {
      app = await startIn(engine);
      await stopOnFailure(() => reloadWith(app, { "quillet.language": "en" }), () => app.stop());
    });
    after(async () => {
      assert.equal(await app?.stop(), 0);
    });

    test("the window starts pinned; the pin button frees it and pins it again", async () => {
      const pin = () =>
        app.driver.executeScript(
          "const b = document.getElementById('pinBtn'); return [b.textContent, b.classList.contains('active')];",
        );
      await waitFor(() => isAbove(app), { what: "the window on top at start" });
      assert.deepEqual(await pin(), ["Pin", true]);
      for (const [label, pinned] of [["Free", false], ["Pin", true]]) {
        await click(app, "pinBtn");
        assert.deepEqual(await pin(), [label, pinned]);
        await waitFor(async () => (await isAbove(app)) === pinned, { what: `always-on-top ${pinned}` });
      }
    });

    // Only a desktop answers late; the native side behind the Windows page answers at once.
    if (engine === "webkit") test("pin requests made faster than the desktop answers end in the last one", async () => {
      const cases = [
        { asked: [false, true], above: true },
        { asked: [true, false], above: false },
        { asked: [true, true, false, false, true], above: true },
      ];
      for (const c of cases) {
        const answers = await app.driver.executeAsyncScript(
          `const [asked, done] = arguments;
           Promise.all(asked.map((pinned) => window.quillet.invoke("set_pinned", { pinned }))).then(done, (e) => done(String(e)));`,
          c.asked,
        );
        assert.deepEqual(answers, c.asked.map(() => null), JSON.stringify(c.asked));
        await waitFor(async () => (await isAbove(app)) === c.above, { what: `always-on-top ${c.above} after ${c.asked}` });
        // A request still on its way would turn the window over within this.
        await new Promise((done) => setTimeout(done, 1000));
        assert.equal(await isAbove(app), c.above, `still ${c.above} after ${c.asked}`);
      }
    });

    test("the settings dialog opens on the language select showing the stored choice, and Done closes it", async () => {
      const cases = [
        { stored: null, shown: "auto" },
        { stored: "ja", shown: "ja" },
        { stored: "fr", shown: null },
      ];
      for (const c of cases) {
        await reloadWith(app, { "quillet.language": c.stored });
        await click(app, "settingsBtn");
        const state = await pageState(app);
        const select = await app.driver.executeScript(
          "const s = document.getElementById('languageSelect'); return s.selectedIndex < 0 ? null : s.value;",
        );
        const name = `stored ${JSON.stringify(c.stored)}`;
        assert.deepEqual([state.settings, state.close, state.focused], [openDialog, closedDialog, "languageSelect"], name);
        assert.equal(select, c.shown, name);
        await click(app, "closeSettingsBtn");
        const closed = await pageState(app);
        assert.deepEqual([closed.settings, closed.focused], [closedDialog, "settingsBtn"], name);
      }
      await reloadWith(app, { "quillet.language": "en" });
    });

    test("a chosen language changes every label at once, the dialog's own too, and resets the status line", async () => {
      await click(app, "settingsBtn");
      await app.driver.executeScript("document.getElementById('saveState').textContent = 'Saved · 10:00:00'");
      const cases = [
        { value: "ja", title: "設定", find: "検索", status: "準備完了", lang: "ja" },
        { value: "auto", title: "设置", find: "查找", status: "就绪", lang: "zh-CN" },
        { value: "en", title: "Settings", find: "Find", status: "Ready", lang: "en" },
      ];
      const select = new Select(await app.driver.findElement(By.id("languageSelect")));
      for (const c of cases) {
        await select.selectByValue(c.value);
        const shown = await app.driver.executeScript(`return {
          title: document.getElementById("settingsDialogTitle").textContent,
          find: document.querySelector(".toolbar .field span").textContent,
          status: document.getElementById("saveState").textContent,
          lang: document.documentElement.lang,
          stored: localStorage.getItem("quillet.language"),
        };`);
        const { value, ...expected } = c;
        assert.deepEqual(shown, { ...expected, stored: value }, value);
      }
      await click(app, "closeSettingsBtn");
    });

    test("a click anywhere on the dark-theme row switches the theme and stores it", async () => {
      await click(app, "settingsBtn");
      const row = await app.driver.findElement(By.css(".setting-row:nth-child(2) strong"));
      for (const dark of [true, false]) {
        await row.click();
        const shown = await app.driver.executeScript(`return {
          dark: document.body.classList.contains("dark"),
          checked: document.getElementById("darkModeInput").checked,
          stored: localStorage.getItem("quillet.darkMode"),
        };`);
        assert.deepEqual(shown, { dark, checked: dark, stored: String(dark) });
      }
      await click(app, "closeSettingsBtn");
    });

    test("launch at startup switches the desktop's autostart entry and says so; a failure puts the box back", async () => {
      const read = () =>
        app.driver.executeScript(`return {
          checked: document.getElementById("autostartInput").checked,
          disabled: document.getElementById("autostartInput").disabled,
          hint: document.getElementById("autostartHint").textContent,
          status: document.getElementById("saveState").textContent,
        };`);
      await click(app, "settingsBtn");
      const cases = [
        { entry: true, shown: { checked: true, disabled: false, hint: "Currently enabled", status: "Launch at startup enabled" } },
        { entry: false, shown: { checked: false, disabled: false, hint: "Currently disabled", status: "Launch at startup disabled" } },
      ];
      for (const c of cases) {
        await click(app, "autostartInput");
        await waitFor(async () => (await read()).status === c.shown.status, { what: c.shown.status });
        assert.deepEqual(await read(), c.shown);
        assert.equal(await desk[engine].startsAtSignIn(app), c.entry, `entry present: ${c.entry}`);
      }

      const repair = desk[engine].breakAutostart(app);
      try {
        await click(app, "autostartInput");
        await waitFor(async () => (await read()).status === "Startup setting failed", { what: "the failure status" });
        assert.deepEqual(await read(), {
          checked: false,
          disabled: false,
          hint: "Currently disabled",
          status: "Startup setting failed",
        });
      } finally {
        repair();
      }
      await click(app, "closeSettingsBtn");
    });

    test("a close request opens the close dialog on Float; Cancel and Escape close it; one dialog at a time", async () => {
      await askToClose(app);
      let state = await waitForState(app, (s) => s.close.open, "the close dialog");
      assert.deepEqual([state.close, state.settings, state.focused], [openDialog, closedDialog, "floatInsteadBtn"]);
      await click(app, "cancelCloseBtn");
      state = await pageState(app);
      assert.deepEqual([state.close, state.collapsed], [closedDialog, false]);
      assert.equal(await windowShape(app), "expanded");

      await click(app, "settingsBtn");
      await askToClose(app);
      state = await waitForState(app, (s) => s.close.open, "the close dialog over the settings");
      assert.deepEqual([state.close, state.settings], [openDialog, closedDialog]);
      await press(app, "ESCAPE");
      state = await pageState(app);
      assert.deepEqual([state.close, state.settings, state.collapsed], [closedDialog, closedDialog, false]);

      await askToClose(app);
      await waitForState(app, (s) => s.close.open, "the close dialog again");
      await app.driver.executeScript("document.getElementById('settingsBtn').click()");
      state = await pageState(app);
      assert.deepEqual([state.close, state.settings], [closedDialog, openDialog]);
      await click(app, "closeSettingsBtn");
      assert.equal(app.exitStatus(), null);
    });

    test("Escape closes an open dialog first and only then floats the window; a double click on the rail brings it back", async () => {
      const before = await app.windowGeometry();
      await click(app, "settingsBtn");
      await press(app, "ESCAPE");
      assert.deepEqual((await pageState(app)).settings, closedDialog);
      assert.equal(await windowShape(app), "expanded");

      await floatByEscape(app);
      await settled(app);
      await app.screenshot("controls-collapsed");
      await expandByRail(app);
      const back = await app.windowGeometry();
      assert.deepEqual([back.x, back.y, back.width, back.height], [before.x, before.y, before.width, before.height]);
    });

    test("the float button and the close dialog's Float float the window and close the dialog", async () => {
      for (const float of ["collapseBtn", "floatInsteadBtn"]) {
        if (float === "floatInsteadBtn") {
          await askToClose(app);
          await waitForState(app, (s) => s.close.open, "the close dialog");
        }
        await click(app, float);
        await waitForShape(app, "icon", `the icon after ${float}`);
        const state = await waitForState(app, (s) => s.collapsed, "the collapsed look");
        assert.deepEqual([state.close, state.settings], [closedDialog, closedDialog], float);
        await expandByRail(app);
      }
    });

    test("the floating icon ignores close requests and the settings; the tray's request expands it, and only then", async () => {
      await app.recordEvents(["close-choice-requested"]);
      await floatByEscape(app);
      await askToClose(app);
      await waitFor(async () => (await app.events()).includes("close-choice-requested"), { what: "the close request" });
      await app.driver.executeScript("document.getElementById('settingsBtn').click()");
      let state = await pageState(app);
      assert.deepEqual([state.close, state.settings, state.collapsed], [closedDialog, closedDialog, true]);
      assert.equal(await windowShape(app), "icon");
      assert.equal(app.exitStatus(), null);

      await raise(app, "tray-expand-requested");
      await waitForShape(app, "expanded");
      await waitForState(app, (s) => !s.collapsed, "the normal look");

      // Expanded already: the same request changes nothing.
      const before = await app.windowGeometry();
      await raise(app, "tray-expand-requested");
      await new Promise((done) => setTimeout(done, 500));
      assert.deepEqual(await app.windowGeometry(), before);
      assert.equal((await pageState(app)).collapsed, false);
    });

    test("Tab and Shift+Tab go round the open dialog's controls and never reach the page behind it", async () => {
      const rounds = {
        settings: ["languageSelect", "darkModeInput", "autostartInput", "closeSettingsBtn"],
        close: ["floatInsteadBtn", "closeAppBtn", "cancelCloseBtn"],
      };
      // The keys as the keyboard sends them.
      const key = (name) => desk[engine].key(app, name);
      await desk[engine].ready(app);
      for (const [dialog, controls] of Object.entries(rounds)) {
        await inPage(app, dialog === "settings" ? "controls.openSettings();" : "controls.openCloseDialog();");
        // The dialog opens on its first control; a round each way comes back to it.
        const forward = [];
        for (const _ of controls) {
          await key("Tab");
          forward.push((await pageState(app)).focused);
        }
        const backward = [];
        for (const _ of controls) {
          await key("shift+Tab");
          backward.push((await pageState(app)).focused);
        }
        assert.deepEqual(forward, [...controls.slice(1), controls[0]], `${dialog}: Tab`);
        assert.deepEqual(backward, [...controls.slice(1).reverse(), controls[0]], `${dialog}: Shift+Tab`);
        await press(app, "ESCAPE");
      }
    });

    test("back from the icon the focus is where it was, and typed keys reach it with no click", async () => {
      const cases = [
        { before: "editor", typed: "xyz", field: "editor" },
        { before: "findInput", typed: "abc", field: "findInput" },
        { before: null, typed: "qr", field: "editor" },
      ];
      for (const c of cases) {
        await app.driver.executeScript(`for (const id of ["editor", "findInput"]) document.getElementById(id).value = "";
          if (arguments[0]) document.getElementById(arguments[0]).focus(); else document.activeElement.blur();`, c.before);
        await floatByEscape(app);
        await expandByRail(app);
        await desk[engine].type(app, c.typed);
        await waitFor(async () => (await app.driver.executeScript(`return document.getElementById(arguments[0]).value`, c.field)) === c.typed, {
          what: `"${c.typed}" typed into ${c.field} after the expand`,
        });
        assert.equal((await pageState(app)).focused, c.field);
      }
    });

    test("the rail can be reached with Tab, is named, and Enter or Space expands the window", async () => {
      for (const key of ["ENTER", "SPACE"]) {
        await floatByEscape(app);
        const rail = await app.driver.executeScript(`const rail = document.getElementById("collapsedRail");
          return { role: rail.getAttribute("role"), name: rail.getAttribute("aria-label") };`);
        assert.deepEqual(rail, { role: "button", name: "Expand Quillet" });
        await app.driver.executeScript("document.activeElement.blur()");
        await press(app, "TAB");
        assert.equal((await pageState(app)).focused, "collapsedRail", key);
        await press(app, key);
        await waitForShape(app, "expanded", `the window expanded by ${key}`);
        await waitForState(app, (s) => !s.collapsed, "the normal look");
      }
    });

    // The desktop's own pixels; on Windows the window's region shapes the icon.
    if (engine === "webkit") test("the icon has the tile's rounded corners, through which the desktop shows; expanded, the window is square again", async () => {
      const desktop = [255, 0, 255];
      await app.x("xsetroot", "-solid", "#ff00ff");
      // The pointer is where the last test double-clicked the icon: resting there, it would bring
      // up the rail's tooltip over the icon's lower corners.
      await app.x("xdotool", "mousemove", "1900", "1060");
      try {
        await floatByEscape(app);
        await settled(app);
        // The shape follows the window's last size change, which may reach the screen a little
        // after the page's look.
        const points = { corners: [[1, 1], [54, 1], [1, 54], [54, 54]], tile: [28, 28] };
        const seen = async () => {
          const icon = await app.geometry();
          const shot = await app.screenshot("icon-corners");
          const colour = ([x, y]) => pixelAt(app, shot, [icon.x + x, icon.y + y]);
          const corners = [];
          for (const point of points.corners) corners.push(JSON.stringify(await colour(point)) === JSON.stringify(desktop));
          return { corners, tile: JSON.stringify(await colour(points.tile)) === JSON.stringify(desktop) };
        };
        let last;
        await waitFor(async () => (last = await seen()).corners.every(Boolean), { what: "the desktop at the icon's corners" }).catch(
          () => assert.fail(`the icon's corners show the desktop: ${JSON.stringify(last)}`),
        );
        assert.equal(last.tile, false, "the tile itself");
        await expandByRail(app);
        await settled(app);
        const window = await app.geometry();
        const windowShot = await app.screenshot("expanded-corners");
        for (const [x, y] of [[1, 1], [window.width - 2, window.height - 2]]) {
          assert.notDeepEqual(await pixelAt(app, windowShot, [window.x + x, window.y + y]), desktop, `window corner ${x},${y}`);
        }
      } finally {
        await app.x("xsetroot", "-solid", "black");
      }
    });

    test("the page follows the docking events whoever sent them", async () => {
      const cases = [
        { event: "dock-collapsed", collapsed: true },
        { event: "dock-expanded", collapsed: false },
        { event: "dock-collapsed", collapsed: true },
        { event: "dock-collapse-failed", collapsed: false },
      ];
      await click(app, "settingsBtn");
      for (const c of cases) {
        await raise(app, c.event);
        // An event the native side raises reaches the page a little later.
        const state = await waitForState(app, (s) => s.collapsed === c.collapsed, `the look after ${c.event}`);
        if (c.collapsed) assert.deepEqual(state.settings, closedDialog, `${c.event} closes the dialog`);
      }
    });

    test("Ctrl+F and Ctrl+H select the find and replace fields; Ctrl+Enter copies the whole text, dialog or not", async () => {
      await app.driver.executeScript(`
        document.getElementById("findInput").value = "needle";
        document.getElementById("replaceInput").value = "thread";
        const editor = document.getElementById("editor");
        editor.value = "first line\\nsecond line";
        editor.focus();
        editor.setSelectionRange(0, 3);`);
      const selected = () =>
        app.driver.executeScript(
          "const e = document.activeElement; return [e.id, e.value.slice(e.selectionStart, e.selectionEnd)];",
        );
      const cases = [
        { key: "f", modifiers: ["CONTROL"], field: ["findInput", "needle"] },
        { key: "h", modifiers: ["CONTROL"], field: ["replaceInput", "thread"] },
        { key: "F", modifiers: ["CONTROL", "SHIFT"], field: ["findInput", "needle"] },
      ];
      for (const c of cases) {
        await app.driver.executeScript("document.getElementById('editor').focus()");
        await press(app, c.key, c.modifiers);
        assert.deepEqual(await selected(), c.field, `${c.modifiers.join("+")}+${c.key}`);
      }

      await click(app, "settingsBtn");
      await press(app, "ENTER", ["CONTROL"]);
      await waitFor(async () => (await app.clipboardText().catch(() => "")) === "first line\nsecond line", {
        what: "the whole text on the clipboard",
      });
      assert.deepEqual((await pageState(app)).settings, openDialog, "the dialog stays");
      await click(app, "closeSettingsBtn");
    });

    test("a right click shows no menu anywhere in the page", async () => {
      await app.driver.executeScript(`
        window.__menus = [];
        window.addEventListener("contextmenu", (event) => window.__menus.push([event.target.id || event.target.className, event.defaultPrevented]));`);
      for (const id of ["editor", "findInput", "historyList"]) {
        await app.driver.actions().contextClick(await app.driver.findElement(By.id(id))).perform();
      }
      assert.deepEqual(await app.driver.executeScript("return window.__menus"), [
        ["editor", true],
        ["findInput", true],
        ["historyList", true],
      ]);
    });

    test("both dialogs in both looks, with no serious accessibility fault", async () => {
      const found = {};
      for (const dark of [false, true]) {
        await reloadWith(app, { "quillet.darkMode": String(dark) });
        for (const dialog of ["settings", "close"]) {
          const look = `${dialog}-${dark ? "dark" : "light"}`;
          await inPage(app, dialog === "settings" ? "controls.openSettings();" : "controls.openCloseDialog();");
          await settled(app);
          await app.screenshot(`controls-${look}`);
          found[look] = await seriousViolations(app);
          await press(app, "ESCAPE");
        }
      }
      for (const [look, violations] of Object.entries(found)) assert.deepEqual(violations, [], look);
      await reloadWith(app, { "quillet.darkMode": null });
    });
  });
}
