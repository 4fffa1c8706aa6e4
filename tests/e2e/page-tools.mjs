// Helpers for the tests that look at the page itself: running code against the page's own
// modules, restarting it with stored choices, and the accessibility check.
import { existsSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";

import { By, Key } from "selenium-webdriver";

import { PAUSE_MS } from "../../ui/assets/logic/key-pause.js";
import { startChromium } from "./chromium.mjs";
import { startApp, stopOnFailure, waitFor } from "./harness.mjs";

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

/**
 * Runs `body` as an async function inside the page, with the page's parts its script exports
 * (`controls`, `history`, `language`, `search`, `snapshots`, `status`) in scope and `args` as
 * its arguments; answers its result or throws its error.
 */
export async function inPage(app, body, ...args) {
  const answer = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     import("/assets/main.js")
       .then(({ controls, history, language, search, snapshots, status }) => (async (...args) => { ${body} })(...args))
       .then((value) => done({ ok: true, value: value === undefined ? null : value }),
             (error) => done({ ok: false, error: String(error && error.stack || error) }));`,
    ...args,
  );
  if (!answer.ok) throw new Error(`in the page: ${answer.error}`);
  return answer.value;
}

/** Writes (or, for null, removes) local-storage entries, then loads the page again. */
export async function reloadWith(app, stored) {
  await app.driver.executeScript(
    `for (const [key, value] of Object.entries(arguments[0])) {
       if (value === null) localStorage.removeItem(key); else localStorage.setItem(key, value);
     }`,
    stored,
  );
  await app.driver.navigate().refresh();
  await app.waitForPage();
}

/** Serious and critical accessibility violations that axe-core finds in the page as shown now. */
export async function seriousViolations(app) {
  await app.driver.executeScript(axeSource);
  return app.driver.executeAsyncScript(
    `const done = arguments[0];
     axe.run(document, { resultTypes: ["violations"] }).then(
       (result) => done(result.violations
         .filter((v) => v.impact === "serious" || v.impact === "critical")
         .map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(" ") + ": " + n.failureSummary) }))),
       (error) => done([{ id: "axe-core failed", nodes: [String(error)] }]));`,
  );
}

/**
 * Lines of the page console that report an error, from the program's own log (which names the
 * source before the level, or nothing for uncaught errors of no known source).
 */
export function consoleErrors(app) {
  return app
    .log()
    .split("\n")
    .filter((line) => /CONSOLE \S*\s?ERROR/.test(line));
}

/** Waits until the shell's opening animation and a dialog's have settled and reached the screen. */
export async function settled(app) {
  await waitFor(
    () => app.driver.executeScript("return document.getAnimations().every((a) => a.playState !== 'running')"),
    { what: "the page's animations to end" },
  );
  // The last frame is painted to the window a little after the animation ends in the page.
  await app.driver.executeAsyncScript(
    "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 200)));",
  );
}

export async function click(app, id) {
  await app.driver.findElement(By.id(id)).click();
}

/** Presses `key` with the modifiers held, as the keyboard would send it to the page. */
export async function press(app, key, modifiers = []) {
  let actions = app.driver.actions();
  for (const modifier of modifiers) actions = actions.keyDown(Key[modifier]);
  actions = actions.sendKeys(Key[key] ?? key);
  for (const modifier of [...modifiers].reverse()) actions = actions.keyUp(Key[modifier]);
  await actions.perform();
}

/** What the page shows of its dialogs, its look and its focus. */
export async function pageState(app) {
  return app.driver.executeScript(`
    const dialog = (id) => {
      const backdrop = document.getElementById(id);
      return { open: backdrop.classList.contains("open"), ariaHidden: backdrop.getAttribute("aria-hidden"),
               shown: getComputedStyle(backdrop).display !== "none" };
    };
    return {
      collapsed: document.body.classList.contains("collapsed"),
      settings: dialog("settingsDialog"),
      close: dialog("closeDialog"),
      focused: document.activeElement?.id ?? "",
      status: document.getElementById("saveState").textContent,
    };`);
}

export const closedDialog = { open: false, ariaHidden: "true", shown: false };
export const openDialog = { open: true, ariaHidden: "false", shown: true };

/** The window's shape as the desktop shows it: the 56 × 56 icon or the expanded window. */
export async function windowShape(app) {
  const { width, height, mapped } = await app.windowGeometry();
  if (!mapped) return "unmapped";
  return width === 56 && height === 56 ? "icon" : "expanded";
}

export async function waitForShape(app, shape, what = `the ${shape} window`) {
  await waitFor(async () => (await windowShape(app)) === shape, { what });
}

/** A person's double click at a point of the window's client area. */
export async function doubleClickAt(app, [x, y]) {
  const at = await app.geometry();
  const press = ["mousedown", "1", "sleep", "0.1", "mouseup", "1"];
  await app.x("xdotool", "mousemove", at.x + x, at.y + y, "sleep", "0.8", ...press, "sleep", "0.1", ...press);
}

/** Alt+F4 on the window, through the window manager, as a person closes it. */
export async function altF4(app) {
  const id = await app.windowId();
  await app.x("xdotool", "windowactivate", "--sync", id);
  await app.x("xdotool", "key", "--clearmodifiers", "alt+F4");
}

/** A person's click on an element, through the desktop rather than the driver. */
export async function clickOnScreen(app, id) {
  const [x, y] = await screenCentre(app, id);
  await app.x("xdotool", "mousemove", x, y, "sleep", "0.2", "click", "1");
}

/** The colour [r, g, b] that a screenshot `file` of the whole screen has at the point (x, y). */
export async function pixelAt(app, file, [x, y]) {
  const text = await app.x("convert", file, "-format", `%[fx:int(255*p{${x},${y}}.r)],%[fx:int(255*p{${x},${y}}.g)],%[fx:int(255*p{${x},${y}}.b)]`, "info:");
  return text.trim().split(",").map(Number);
}

/** The centre of an element on the screen, in the screen's pixels. */
export async function screenCentre(app, id) {
  const [x, y] = await app.driver.executeScript(
    "const r = document.getElementById(arguments[0]).getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];",
    id,
  );
  const at = await app.geometry();
  return [at.x + x, at.y + y];
}

// Everything a person reads or operates, with what must hold for it: `inside` the window,
// `whole` (its text not cut) and `oneLine`. The title and the status line may end in an
// ellipsis by design; every other text must show whole.
export const layoutFaults = `
  const visible = (element) => {
    const box = element.getBoundingClientRect();
    return box.width > 0 && box.height > 0 && getComputedStyle(element).visibility !== "hidden";
  };
  const lineTops = (element) => {
    const range = document.createRange();
    range.selectNodeContents(element);
    return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
  };
  const name = (element) => element.id || element.className || element.tagName;
  const faults = [];
  const controls = document.querySelectorAll(
    "button, input, select, textarea, #stats, #matches, #saveState, .brand strong, .field > span, .check > span, .pane-head > span",
  );
  for (const element of controls) {
    if (!visible(element)) continue;
    const box = element.getBoundingClientRect();
    if (box.left < -0.5 || box.top < -0.5 || box.right > innerWidth + 0.5 || box.bottom > innerHeight + 0.5) {
      faults.push(name(element) + " outside: " + [box.left, box.top, box.right, box.bottom].map(Math.round).join(","));
    }
  }
  // Two controls overlap when one hides part of the other, as buttons pushed onto the counts do.
  const shown = [...controls].filter(visible);
  for (const [index, one] of shown.entries()) {
    for (const other of shown.slice(index + 1)) {
      if (one.contains(other) || other.contains(one)) continue;
      const a = one.getBoundingClientRect();
      const b = other.getBoundingClientRect();
      if (a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5) {
        faults.push(name(one) + " overlaps " + name(other));
      }
    }
  }
  const whole = document.querySelectorAll(
    ".toolbar button, .status-actions button, .window-actions button, .pane-head button, #stats, #matches, .field > span, .check > span, .history-meta, .history-meta *",
  );
  for (const element of whole) {
    if (!visible(element)) continue;
    if (element.scrollWidth > element.clientWidth + 0.5) faults.push(name(element) + " cut: " + JSON.stringify(element.textContent));
  }
  for (const element of document.querySelectorAll("button, #stats, #matches")) {
    if (visible(element) && !element.classList.contains("history-item") && lineTops(element) > 1) {
      faults.push(name(element) + " wraps: " + JSON.stringify(element.textContent));
    }
  }
  return faults;`;

/** A status text followed by the time of day. */
const TIME = String.raw`\d{2}:\d{2}:\d{2}`;
export const timed = (text) => new RegExp(`^${text} · ${TIME}$`);

/**
 * The engines the page's own tables run in: WebKitGTK in the real program (Linux), and
 * Chromium behind the Windows bridge script, as WebView2 shows the page on Windows.
 */
export const engines = ["webkit", "chromium"];

/** Starts the page in `engine` (the real program for WebKitGTK); `options` as startApp's. */
export function startIn(engine, options) {
  return engine === "chromium" ? startChromium(options) : startApp(options);
}

export async function startInEnglish(engine = "webkit") {
  const app = await startIn(engine);
  await stopOnFailure(() => reloadWith(app, { "quillet.language": "en" }), () => app.stop());
  return app;
}

/** Sets a field's value as typing would leave it, with the one input event that typing sends. */
export async function fill(app, id, value) {
  await app.driver.executeScript(
    `const field = document.getElementById(arguments[0]);
     field.value = arguments[1];
     field.dispatchEvent(new Event("input", { bubbles: true }));`,
    id,
    value,
  );
}

/** Fills the history pane's filter field, then waits until the pane is drawn through it. */
export async function filterHistoryBy(app, text) {
  await fill(app, "historySearch", text);
  // The pane is drawn when the keys pause; a timer set later than the field's fires after it.
  await app.driver.executeAsyncScript(`setTimeout(arguments[0], ${PAUSE_MS + 1})`);
}

/** Puts `text` in the editor as the page's own actions do: searched again, no autosave. */
export async function setText(app, text) {
  await inPage(
    app,
    `document.getElementById("editor").value = args[0];
     search.runSearch(false);`,
    text,
  );
}

/**
 * Puts the page back to an empty editor and empty fields, without any event; an autosave that
 * earlier typing left pending goes with the empty text, so it stores nothing.
 */
export async function blankPage(app) {
  await app.driver.executeScript(`
    for (const id of ["editor", "findInput", "replaceInput", "historySearch"]) document.getElementById(id).value = "";
    document.getElementById("caseInput").checked = false;
    document.getElementById("saveState").textContent = "";`);
  await inPage(
    app,
    `search.runSearch(true);
     await snapshots.flushAutosave();`,
  );
}

/** What the editor and the status bar show now. */
export const shown = (app) =>
  app.driver.executeScript(`const editor = document.getElementById("editor");
    return {
      text: editor.value,
      selection: [editor.selectionStart, editor.selectionEnd],
      focused: document.activeElement.id,
      matches: document.getElementById("matches").textContent,
      stats: document.getElementById("stats").textContent,
      status: document.getElementById("saveState").textContent,
    };`);

/** The records in the history file, oldest first. */
export function historyRecords(app) {
  if (!existsSync(app.historyFile)) return [];
  return readFileSync(app.historyFile, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line));
}

export const waitForRecords = (app, count) =>
  waitFor(() => historyRecords(app).length >= count && historyRecords(app), {
    timeoutMs: 5000,
    what: `${count} records in history.jsonl`,
  });
