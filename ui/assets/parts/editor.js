// The editor's actions: paste, copy result, save and clear, typing with its autosave, and a
// record of the history put back.
import { byId, on } from "../platform/dom.js";
import * as native from "../platform/native.js";
import { initEditorText, replaceEditorText } from "./editor-text.js";
import { recordEdit, storeSnapshot } from "./snapshots.js";
import { followTyping, LEAVE, runSearch } from "./search.js";
import { setStatus, setTimedStatus } from "./status.js";

/** Replaces the editor's whole text by the text on the system clipboard. */
export async function paste() {
  let text;
  try {
    text = await native.readClipboardText();
    if (text === null) throw new Error("the clipboard holds no text");
  } catch (error) {
    console.error("clipboard read failed:", error);
    setStatus("clipboardReadFailed");
    return;
  }
  if (text === "") return;
  replaceEditorText(text, () => runSearch(true));
  // A failed store keeps its own status: the user must not take the paste as kept.
  if ((await storeSnapshot("paste")) === false) return;
  setTimedStatus("pasted");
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
  setTimedStatus("copied");
}

export function clear() {
  replaceEditorText("", () => runSearch(false));
  setStatus("cleared");
}

/** Puts a history record's text back into the editor; stores nothing. */
export function restore(item) {
  replaceEditorText(item.content, () => runSearch(false));
  setTimedStatus("saved");
}

/**
 * Whether a drop brings files, whose addresses the engine would write into the editor or a
 * field. A file manager offers them as a "text/uri-list", which the engine hands over empty
 * when it holds file: addresses (the page may not read them), or as files.
 */
function dropsFiles({ dataTransfer }) {
  if (!dataTransfer) return false;
  if (dataTransfer.files.length > 0) return true;
  if (!dataTransfer.types.includes("text/uri-list")) return false;
  const addresses = dataTransfer.getData("text/uri-list").trim();
  return addresses === "" || addresses.split("\n").some((line) => line.trim().toLowerCase().startsWith("file:"));
}

// What follows every edit of the text the user makes: `searchAgain`, then the autosave.
const afterEdit = (searchAgain) => () => {
  searchAgain();
  recordEdit("autosave");
};

export function initEditor() {
  // Files dropped anywhere on the window change nothing; dropped text still lands.
  window.addEventListener("drop", (event) => dropsFiles(event) && event.preventDefault(), true);
  on("editor", "input", afterEdit(followTyping));
  // An undo or a redo is one step, not a run of keys: its counts show at once.
  initEditorText(afterEdit(() => runSearch(false, LEAVE)));
  on("pasteBtn", "click", paste);
  on("copyBtn", "click", copyResult);
  on("saveBtn", "click", () => storeSnapshot("manual"));
  on("clearBtn", "click", clear);
}
