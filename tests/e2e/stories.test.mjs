// Whole stories as a person lives them with Quillet, watched in the page and from outside:
// the window on the desktop, the files the program writes, its exit status.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { By } from "selenium-webdriver";
import { Select } from "selenium-webdriver/lib/select.js";

import { copyInAnotherProgram, freshHome, startApp, startXEmbedTray, waitFor } from "./harness.mjs";
import {
  altF4,
  click,
  clickOnScreen,
  closedDialog,
  consoleErrors,
  doubleClickAt,
  openDialog,
  pageState,
  press,
  waitForShape,
  windowShape,
} from "./page-tools.mjs";

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
// Long enough for an ignored request to have shown an effect if it had one.
const settleMs = 800;

const isAbove = async (app) => (await app.xprop("_NET_WM_STATE")).includes("_NET_WM_STATE_ABOVE");
const autostartEntry = (app) => join(app.env.XDG_CONFIG_HOME, "autostart", "quillet.desktop");
const historyRecords = (app) =>
  existsSync(app.historyFile)
    ? readFileSync(app.historyFile, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line))
    : [];
const place = ({ x, y, width, height }) => ({ x, y, width, height });

async function shown(app) {
  return app.driver.executeScript(`return {
    status: document.getElementById("saveState").textContent,
    pin: document.getElementById("pinBtn").textContent,
    pinned: document.getElementById("pinBtn").classList.contains("active"),
    firstTitle: document.querySelector("#historyList .history-title")?.textContent ?? null,
    autostart: document.getElementById("autostartInput").checked,
    autostartHint: document.getElementById("autostartHint").textContent,
    lang: document.documentElement.lang,
    dark: document.body.classList.contains("dark"),
    text: document.body.innerText,
  };`);
}

async function typeInEditor(app, text) {
  const editor = await app.driver.findElement(By.id("editor"));
  await editor.clear();
  await editor.sendKeys(text);
}

async function switchAutostartOn(app, onText) {
  await click(app, "settingsBtn");
  await click(app, "autostartInput");
  await waitFor(async () => (await shown(app)).status === onText, { what: onText });
  await click(app, "closeSettingsBtn");
}

/** Quits as a person does: a close request, then Close in the dialog. Answers the exit status. */
async function quitThroughDialog(app) {
  await altF4(app);
  await waitFor(async () => (await pageState(app)).close.open, { what: "the close dialog" });
  // Through the desktop: the window may go before the driver could answer its own click.
  await clickOnScreen(app, "closeAppBtn");
  return app.waitForExit();
}

test("1. every start pins the window again and loads the history and the launch-at-startup state", async () => {
  const home = freshHome();
  const first = await startApp({ home });
  try {
    await waitFor(() => isAbove(first), { what: "the first run pinned" });
    await click(first, "pinBtn");
    await waitFor(async () => !(await isAbove(first)), { what: "the window unpinned" });
    await typeInEditor(first, "kept for the next run");
    await click(first, "saveBtn");
    await waitFor(() => historyRecords(first).length === 1, { what: "the saved snapshot" });
    await switchAutostartOn(first, "已开启开机启动");
    assert.equal(await quitThroughDialog(first), 0);
  } finally {
    await first.stop();
  }

  const second = await startApp({ home });
  try {
    await waitFor(() => isAbove(second), { what: "the second run pinned" });
    const now = await waitFor(async () => {
      const s = await shown(second);
      return s.firstTitle !== null && s.autostart ? s : null;
    }, { what: "the history and the autostart state loaded" });
    assert.deepEqual(
      { pin: now.pin, pinned: now.pinned, firstTitle: now.firstTitle, autostart: now.autostart, hint: now.autostartHint },
      { pin: "置顶", pinned: true, firstTitle: "kept for the next run", autostart: true, hint: "当前已开启" },
    );
    assert.equal(await quitThroughDialog(second), 0);
  } finally {
    await second.stop();
  }
});

test("2. a paste from the X clipboard is kept; Escape floats the window and a double click on the icon brings it back", async () => {
  const app = await startApp();
  let copy;
  try {
    const text = "Pasted from another program\nwith a second line";
    copy = await copyInAnotherProgram(app.env, text, "text/plain;charset=utf-8");
    await click(app, "pasteBtn");
    const record = await waitFor(() => historyRecords(app).at(-1), { what: "the paste snapshot" });
    assert.deepEqual([record.action, record.content], ["paste", text]);
    await waitFor(async () => (await shown(app)).firstTitle === record.title, { what: "the snapshot at the top of the pane" });
    assert.match((await shown(app)).status, /^已粘贴 · \d\d:\d\d:\d\d$/);

    const before = place(await app.geometry());
    await press(app, "ESCAPE");
    await waitForShape(app, "icon");
    assert.equal((await pageState(app)).collapsed, true);
    await doubleClickAt(app, [28, 28]);
    await waitForShape(app, "expanded");
    assert.deepEqual(place(await app.geometry()), before);
    assert.equal((await pageState(app)).collapsed, false);
  } finally {
    copy?.stop();
    assert.equal(await app.stop(), 0);
  }
});

test("3. closing asks first: float instead, the icon cannot be closed, the tray brings it back, then quit", async () => {
  const trayer = startXEmbedTray();
  let app;
  try {
    app = await startApp();
    const icon = await app.trayIconWindow();
    const before = place(await app.geometry());

    await altF4(app);
    const asked = await waitFor(async () => {
      const s = await pageState(app);
      return s.close.open ? s : null;
    }, { what: "the close dialog" });
    assert.deepEqual([asked.close, asked.focused], [openDialog, "floatInsteadBtn"]);
    await click(app, "floatInsteadBtn");
    await waitForShape(app, "icon");
    assert.deepEqual((await pageState(app)).close, closedDialog);

    await altF4(app);
    await sleep(settleMs);
    assert.equal(await windowShape(app), "icon");
    assert.deepEqual((await pageState(app)).close, closedDialog);
    assert.equal(app.exitStatus(), null);

    const geometry = await app.x("xdotool", "getwindowgeometry", "--shell", icon);
    const at = Object.fromEntries(geometry.trim().split("\n").map((line) => line.split("=")));
    await app.x("xdotool", "mousemove", Number(at.X) + Number(at.WIDTH) / 2, Number(at.Y) + Number(at.HEIGHT) / 2, "click", "1");
    await waitForShape(app, "expanded");
    assert.deepEqual(place(await app.geometry()), before);
    assert.equal((await pageState(app)).collapsed, false);

    assert.equal(await quitThroughDialog(app), 0);
  } finally {
    await app?.stop();
    trayer.kill();
  }
});

test("4. settings chosen once stay: Japanese, the dark theme and launch at sign-in", async () => {
  const home = freshHome();
  const first = await startApp({ home });
  try {
    await click(first, "settingsBtn");
    await new Select(await first.driver.findElement(By.id("languageSelect"))).selectByValue("ja");
    await click(first, "darkModeInput");
    await click(first, "autostartInput");
    await waitFor(async () => (await shown(first)).autostartHint === "現在オン", { what: "launch at sign-in on" });
    await click(first, "closeSettingsBtn");
    assert.ok(existsSync(autostartEntry(first)), "the autostart entry is written");
    assert.match(readFileSync(autostartEntry(first), "utf8"), /^Exec=.*quillet/m);
    assert.equal(await quitThroughDialog(first), 0);
  } finally {
    await first.stop();
  }

  const second = await startApp({ home });
  try {
    await waitFor(async () => (await shown(second)).autostart, { what: "the autostart state loaded" });
    const now = await shown(second);
    assert.deepEqual([now.lang, now.dark, now.autostart, now.autostartHint], ["ja", true, true, "現在オン"]);
    assert.match(now.text, /結果をコピー/);
    assert.equal(await quitThroughDialog(second), 0);
  } finally {
    await second.stop();
  }
});

test("5. a failing command shows the page's own words, never the native error", async () => {
  const app = await startApp();
  try {
    // Folders and files in each other's places fail the writes even for root.
    mkdirSync(app.historyFile, { recursive: true });
    const autostartFolder = join(app.env.XDG_CONFIG_HOME, "autostart");
    rmSync(autostartFolder, { recursive: true, force: true });
    mkdirSync(app.env.XDG_CONFIG_HOME, { recursive: true });
    writeFileSync(autostartFolder, "not a folder");

    // Set without typing, so that no autosave comes to overwrite the status line.
    await app.driver.executeScript("document.getElementById('editor').value = 'nowhere to go'");
    await click(app, "saveBtn");
    await waitFor(async () => (await shown(app)).status === "保存失败", { what: "the save failure" });
    await click(app, "settingsBtn");
    await click(app, "autostartInput");
    await waitFor(async () => (await shown(app)).status === "开机启动设置失败", { what: "the autostart failure" });
    const now = await shown(app);
    assert.equal(now.autostart, false, "the checkbox goes back");

    // The native texts went to the console, and from there to the log; none reached the page.
    const nativeErrors = consoleErrors(app)
      .map((line) => line.slice(line.indexOf("failed:") + "failed:".length).trim())
      .filter(Boolean);
    assert.equal(nativeErrors.length, 2, app.log());
    for (const error of nativeErrors) assert.ok(!now.text.includes(error), `the page shows ${error}`);
  } finally {
    assert.equal(await app.stop(), 0);
  }
});
