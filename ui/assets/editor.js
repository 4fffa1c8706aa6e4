// The editor's actions (paste, copy result, save, clear), the snapshots they leave in the
// history, the autosave after a pause in typing, and the status line in the title bar.
import { loadHistory } from "./history.js";
import { currentLanguage, translate } from "./i18n.js";
import { LEAVE, runSearch, updateStatusBar } from "./search.js";

const byId = (id) => document.getElementById(id);

const AUTOSAVE_DELAY_MS = 1800;

/** The clock of the autosave; a test may put its own in place to run the pause at will. */
export const timer = {
  start: (run, delayMs) => window.setTimeout(run, delayMs),
  cancel: (handle) => window.clearTimeout(handle),
};

let autosaveTimer = null;

/** Shows the text of `key` in the status line. */
export function setStatus(key = "ready", values = {}) {
  byId("saveState").textContent = translate(key, values);
}

/** The local time of day, on the 24-hour clock, as the current language writes it. */
export function timeStamp() {
  return new Date().toLocaleTimeString(currentLanguage, { hourCycle: "h23" });
}

function timedStatus(key) {
  return translate(key) + " · " + timeStamp();
}

/**
 * Stores the editor's text as it is now as one snapshot and refreshes the history. Blank text
 * is never stored. Never fails: a failed store shows its own status text.
 */
export async function storeSnapshot(action = "manual", find = "", replace = "", count = 0) {
  const content = byId("editor").value;
  if (content.trim() === "") return;
  try {
    await window.quillet.invoke("save_snapshot", {
      payload: { action, content, find, replace, replace_count: count },
    });
  } catch (error) {
    console.error("save_snapshot failed:", error);
    setStatus("saveFailed");
    return;
  }
  byId("saveState").textContent = timedStatus("saved");
  await loadHistory();
}

/**
 * Arranges a snapshot of an edit: at once, or after a pause of typing, so that a run of
 * keystrokes leaves one snapshot. Either way a pending autosave is dropped.
 */
export function recordEdit(action = "autosave", find = "", replace = "", count = 0, atOnce = false) {
  if (autosaveTimer !== null) timer.cancel(autosaveTimer);
  autosaveTimer = null;
  updateStatusBar();
  if (atOnce) {
    storeSnapshot(action, find, replace, count);
    return;
  }
  setStatus("editing");
  autosaveTimer = timer.start(() => {
    autosaveTimer = null;
    storeSnapshot(action, find, replace, count);
  }, AUTOSAVE_DELAY_MS);
}

/** Replaces the editor's whole text by the text on the system clipboard. */
export async function paste() {
  let text;
  try {
    text = await navigator.clipboard.readText();
  } catch (error) {
    console.error("clipboard read failed:", error);
    setStatus("clipboardReadFailed");
    return;
  }
  if (text === "") return;
  byId("editor").value = text;
  runSearch(true);
  await storeSnapshot("paste");
  updateStatusBar(timedStatus("pasted"));
}

/** Puts the editor's whole text (not the selection) on the system clipboard. */
export async function copyResult() {
  try {
    await navigator.clipboard.writeText(byId("editor").value);
  } catch (error) {
    console.error("clipboard write failed:", error);
    setStatus("copyFailed");
    return;
  }
  await storeSnapshot("copy");
  updateStatusBar(timedStatus("copied"));
}

export function clear() {
  byId("editor").value = "";
  runSearch(false);
  updateStatusBar(translate("cleared"));
}

export function initEditor() {
  byId("editor").addEventListener("input", () => {
    runSearch(false, LEAVE);
    recordEdit("autosave");
  });
  byId("pasteBtn").addEventListener("click", paste);
  byId("copyBtn").addEventListener("click", copyResult);
  byId("saveBtn").addEventListener("click", () => storeSnapshot("manual"));
  byId("clearBtn").addEventListener("click", clear);
}
