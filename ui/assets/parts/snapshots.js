// The snapshots the editor's work leaves in the history: stored at once, or after a pause in
// typing so that a run of keystrokes leaves one.
import { byId } from "../platform/dom.js";
import * as native from "../platform/native.js";
import { keepDraft } from "./draft.js";
import { loadHistory } from "./history.js";
import { setStatus, setTimedStatus } from "./status.js";

const AUTOSAVE_DELAY_MS = 1800;

/** The clock of the autosave; a test may put its own in place to run the pause at will. */
export const timer = {
  start: (run, delayMs) => window.setTimeout(run, delayMs),
  cancel: (handle) => window.clearTimeout(handle),
};

// The autosave waiting for the pause to end: its timer and what it will store.
let pendingAutosave = null;
// The store of the last autosave that has started, until it completes.
let autosaveUnderWay = Promise.resolve();
// The text the history last took (or the record put back from it): an autosave of the same
// text would only repeat it.
let lastStored = null;

/** Whether the history holds the editor's text as it is now (a blank text needs no keeping). */
export function editorTextStored() {
  const text = byId("editor").value;
  return text.trim() === "" || text === lastStored;
}

/** Notes that the history holds `text` already, as when one of its records is put back. */
export function storedAlready(text) {
  lastStored = text;
}

/**
 * Stores the editor's text as it is now as one snapshot and refreshes the history. Blank text
 * is never stored. Never fails: a failed store shows its own status text. Answers whether a
 * snapshot was stored ("blank" when there was nothing to store, "unchanged" for an autosave
 * of the text stored last).
 */
export function storeSnapshot(action = "manual", find = "", replace = "", count = 0) {
  return store([action, find, replace, count], true);
}

// `announce` shows the stored status; a failure always shows.
async function store([action, find, replace, count], announce) {
  const content = byId("editor").value;
  if (content.trim() === "") return "blank";
  if (action === "autosave" && content === lastStored) return "unchanged";
  // The draft is never behind the history: a crash right after this store brings the text back.
  keepDraft();
  try {
    await native.saveSnapshot({ action, content, find, replace, replace_count: count });
  } catch (error) {
    console.error("save_snapshot failed:", error);
    setStatus("saveFailed");
    return false;
  }
  lastStored = content;
  if (announce) setTimedStatus("saved");
  await loadHistory();
  return true;
}

function cancelPendingAutosave() {
  if (pendingAutosave === null) return null;
  timer.cancel(pendingAutosave.handle);
  const { values } = pendingAutosave;
  pendingAutosave = null;
  return values;
}

function startAutosave(values, announce) {
  autosaveUnderWay = store(values, announce);
}

/**
 * Stores the pending autosave now, with the editor's text as it is at this call, instead of
 * after the pause; nothing when none is pending. Whatever changes the editor's text next, or
 * ends the page, calls this first so that fresh typing is never lost, and the autosave can
 * no longer fire later with a text that was never typed. Completes once that store (or one
 * the pause already started) is done and the history refreshed; never fails.
 */
export function flushAutosave() {
  const values = cancelPendingAutosave();
  // What the user does next is what the status line tells of, unless this store fails.
  if (values !== null) startAutosave(values, false);
  return autosaveUnderWay.then(() => undefined);
}

/**
 * Arranges a snapshot of an edit: at once, or after a pause of typing, so that a run of
 * keystrokes leaves one snapshot. Either way a pending autosave is dropped: whatever changed
 * the text has stored it already (see flushAutosave).
 */
export function recordEdit(action = "autosave", find = "", replace = "", count = 0, atOnce = false) {
  cancelPendingAutosave();
  if (atOnce) return storeSnapshot(action, find, replace, count);
  setStatus("editing");
  const values = [action, find, replace, count];
  pendingAutosave = {
    values,
    handle: timer.start(() => {
      pendingAutosave = null;
      startAutosave(values, true);
    }, AUTOSAVE_DELAY_MS),
  };
}
