// The editor's actions: paste, copy result, save and clear, typing with its autosave, and a
// record of the history put back.
import { byId, on } from "../platform/dom.js";
import * as native from "../platform/native.js";
import { forgetDraft, keepDraft, keepDraftSoon, readDraft } from "./draft.js";
import { initEditorText, insertAtSelection, replaceEditorText } from "./editor-text.js";
import { newestRecord } from "./history.js";
import { editorTextStored, flushAutosave, recordEdit, storeSnapshot, storedAlready } from "./snapshots.js";
import { followTyping, LEAVE, runSearch } from "./search.js";
import { afterShowingBusy, setStatus, setTimedStatus, showRestoredStatus } from "./status.js";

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
  await afterShowingBusy("pasting", text.length, () => replaceEditorText(text, () => runSearch(true)));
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
  // As after a paste: a failed store keeps its own status.
  if ((await storeSnapshot("copy")) === false) return;
  setTimedStatus("copied");
}

export function clear() {
  replaceEditorText("", () => runSearch(false));
  setStatus("cleared");
}

/** Puts a history record's text back into the editor; stores nothing, as the history has it. */
export function restore(item) {
  replaceEditorText(item.content, () => runSearch(false));
  storedAlready(item.content);
  setTimedStatus("restored");
}

/**
 * Puts back the text a crash (or a quit that could not store it) left in the draft, unless
 * the editor holds text already. One the history does not hold yet is stored after the pause,
 * as if just typed. Completes once done; `historyLoaded` is the first listing of the history.
 */
export async function restoreDraft(historyLoaded) {
  const text = await readDraft();
  if (text.trim() === "" || byId("editor").value !== "") return;
  replaceEditorText(text, () => runSearch(false));
  await historyLoaded;
  if (newestRecord()?.content === text) storedAlready(text);
  else recordEdit("autosave");
  showRestoredStatus();
}

/**
 * What the page does before the program ends: the pending autosave is stored, and the draft
 * is forgotten once the history holds the text, or else kept for the next start.
 */
export async function beforeQuit() {
  await flushAutosave();
  await (editorTextStored() ? forgetDraft() : keepDraft());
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
  keepDraftSoon();
};

/**
 * Ctrl+V and the middle button's paste put their text in place of the selection the way the
 * Paste button puts its text in: the engine's own editing paste keeps the page busy for about
 * ten seconds a megabyte. Ctrl+V brings its text with the paste event; the middle button's
 * comes only with the input the engine is about to make. A paste without text is the engine's.
 */
function pasteAtSelection(event, text) {
  if (!text) return;
  event.preventDefault();
  // As the editor holds it: its line breaks are line feeds.
  const lines = text.replace(/\r\n?/g, "\n");
  afterShowingBusy("pasting", lines.length, () => insertAtSelection(lines, afterEdit(() => runSearch(false, LEAVE))));
}

export function initEditor() {
  // Files dropped anywhere on the window change nothing; dropped text still lands.
  window.addEventListener("drop", (event) => dropsFiles(event) && event.preventDefault(), true);
  on("editor", "input", afterEdit(followTyping));
  on("editor", "paste", (event) => pasteAtSelection(event, event.clipboardData?.getData("text/plain")));
  // Before the undo history's own listener, which leaves alone an input that does not happen.
  on("editor", "beforeinput", (event) => event.inputType === "insertFromPaste" && pasteAtSelection(event, event.data));
  // An undo or a redo is one step, not a run of keys: its counts show at once.
  initEditorText(afterEdit(() => runSearch(false, LEAVE)));
  on("pasteBtn", "click", paste);
  on("copyBtn", "click", copyResult);
  on("saveBtn", "click", () => storeSnapshot("manual"));
  on("clearBtn", "click", clear);
  // Only WebKitGTK's page needs it: there the window tells the screen reader itself.
  if (native.tellsScreenReader()) on("editor", "blur", (event) => renewForScreenReader(event.target));
}

// Orca (WebKitGTK) drops the focus event of the object its last caret move was in, so once a
// person has typed here, coming back with Tab went unheard and Orca kept treating the keys as
// its own commands (the first letter typed was lost). Laid out again, the editor is a new
// object to the screen reader whenever the focus comes back. The layout loses the scroll
// position, and the selection, which the engine then sets to the start once the focus is back:
// both are put back after that, unless a click has placed the caret meanwhile. The text and
// undo steps stay.
function renewForScreenReader(editor) {
  const { scrollTop, scrollLeft, selectionStart, selectionEnd, selectionDirection } = editor;
  editor.style.display = "none";
  void editor.offsetHeight;
  editor.style.display = "";
  Object.assign(editor, { scrollTop, scrollLeft });
  const putBack = () => {
    if (editor.selectionStart !== 0 || editor.selectionEnd !== 0) return;
    editor.setSelectionRange(selectionStart, selectionEnd, selectionDirection);
    Object.assign(editor, { scrollTop, scrollLeft });
  };
  editor.addEventListener("focus", () => setTimeout(putBack), { once: true });
}
