// The editor's text as it changes: the one way the page replaces it, and the editor's own
// undo history (Ctrl+Z; Ctrl+Shift+Z and Ctrl+Y), which the engine's text area does not give.
import { UndoHistory, changeBetween, inputChange } from "../logic/undo-history.js";
import { byId } from "../platform/dom.js";
import { keepDraft } from "./draft.js";
import { flushAutosave } from "./snapshots.js";

const history = new UndoHistory();
// The text and selection just before the engine's change under way.
let beforeInput = null;
let afterStep = () => {};

const selectionOf = (editor) => [editor.selectionStart, editor.selectionEnd];

/**
 * Replaces the editor's whole text by `text`: the pending autosave stores the text as typed
 * first, then the text changes and `afterChange` runs (the search that selects what is to be
 * selected); the change is then one undo step, back to the text and selection before it, and
 * the draft follows it at once.
 */
export function replaceEditorText(text, afterChange = () => {}) {
  const editor = byId("editor");
  flushAutosave();
  const before = editor.value;
  const selectionBefore = selectionOf(editor);
  editor.value = text;
  afterChange();
  history.record(changeBetween(before, text, selectionBefore, selectionOf(editor)));
  keepDraft();
}

/**
 * Puts `text` in place of the editor's selection with the caret after it, as the engine's own
 * paste would, but the way `replaceEditorText` does, which is several times faster for a long
 * text; one undo step of its own. `afterChange` runs as after an edit typed in the editor.
 */
export function insertAtSelection(text, afterChange) {
  const editor = byId("editor");
  const before = editor.value;
  const selectionBefore = selectionOf(editor);
  const caret = selectionBefore[0] + text.length;
  editor.value = before.slice(0, selectionBefore[0]) + text + before.slice(selectionBefore[1]);
  editor.setSelectionRange(caret, caret);
  history.record(inputChange(before, editor.value, selectionBefore, [caret, caret], "insertFromPaste"));
  afterChange();
}

function apply(step) {
  if (step === null) return;
  const editor = byId("editor");
  editor.setRangeText(step.text, step.start, step.end);
  editor.setSelectionRange(step.selection[0], step.selection[1]);
  afterStep();
}

export const undo = () => apply(history.undo());
export const redo = () => apply(history.redo());

// The keys act in the editor and wherever else in the window the focus is outside a field of
// its own (a button just pressed, for one); the find, replace and filter fields keep theirs.
function onKeyDown(event) {
  if (!event.ctrlKey || event.altKey || event.metaKey) return;
  const target = event.target;
  if (target !== byId("editor") && (target.closest("input, select, .modal-backdrop") || !target.closest(".shell"))) return;
  const letter = event.key.toLowerCase();
  const action = letter === "z" ? (event.shiftKey ? redo : undo) : letter === "y" && !event.shiftKey ? redo : null;
  if (action === null) return;
  event.preventDefault();
  action();
}

function onBeforeInput(event) {
  if (event.defaultPrevented) return;
  if (event.inputType === "historyUndo" || event.inputType === "historyRedo") {
    event.preventDefault();
    (event.inputType === "historyUndo" ? undo : redo)();
    return;
  }
  const editor = event.target;
  beforeInput = { text: editor.value, selection: selectionOf(editor) };
}

function onInput(event) {
  if (beforeInput === null) return;
  const editor = event.target;
  history.record(inputChange(beforeInput.text, editor.value, beforeInput.selection, selectionOf(editor), event.inputType));
  beforeInput = null;
}

/** `onStep` runs after each undo or redo, as after an edit typed in the editor. */
export function initEditorText(onStep) {
  afterStep = onStep;
  const editor = byId("editor");
  editor.addEventListener("beforeinput", onBeforeInput);
  editor.addEventListener("input", onInput);
  document.addEventListener("keydown", onKeyDown);
}
