// The snapshots the editor's work leaves in the history: stored at once, or after a pause in
// typing so that a run of keystrokes leaves one.
import { byId } from "../platform/dom.js";
import * as native from "../platform/native.js";
import { loadHistory } from "./history.js";
import { setStatus, setTimedStatus } from "./status.js";

const AUTOSAVE_DELAY_MS = 1800;

/** The clock of the autosave; a test may put its own in place to run the pause at will. */
export const timer = {
  start: (run, delayMs) => window.setTimeout(run, delayMs),
  cancel: (handle) => window.clearTimeout(handle),
};

let autosaveTimer = null;

/**
 * Stores the editor's text as it is now as one snapshot and refreshes the history. Blank text
 * is never stored. Never fails: a failed store shows its own status text.
 */
export async function storeSnapshot(action = "manual", find = "", replace = "", count = 0) {
  const content = byId("editor").value;
  if (content.trim() === "") return;
  try {
    await native.saveSnapshot({ action, content, find, replace, replace_count: count });
  } catch (error) {
    console.error("save_snapshot failed:", error);
    setStatus("saveFailed");
    return;
  }
  setTimedStatus("saved");
  await loadHistory();
}

/**
 * Arranges a snapshot of an edit: at once, or after a pause of typing, so that a run of
 * keystrokes leaves one snapshot. Either way a pending autosave is dropped.
 */
export function recordEdit(action = "autosave", find = "", replace = "", count = 0, atOnce = false) {
  if (autosaveTimer !== null) timer.cancel(autosaveTimer);
  autosaveTimer = null;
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
