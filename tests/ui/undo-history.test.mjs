// The editor's undo history: which changes make one step, and what undo and redo give back.
import assert from "node:assert/strict";
import { test } from "node:test";

import { UndoHistory, changeBetween, inputChange } from "../../ui/assets/logic/undo-history.js";

/** A text area as far as undo goes: its text, its selection, and the steps it records. */
class Editor {
  constructor(text = "", caret = text.length) {
    this.text = text;
    this.selection = [caret, caret];
    this.history = new UndoHistory();
  }

  // What the engine does on an input of `inputType`: replaces the selection (or the range
  // [from, to]) by `inserted` and leaves the caret after it.
  input(inputType, inserted, [from, to] = this.selection) {
    const before = this.text;
    const selectionBefore = this.selection;
    this.text = before.slice(0, from) + inserted + before.slice(to);
    this.selection = [from + inserted.length, from + inserted.length];
    this.history.record(inputChange(before, this.text, selectionBefore, this.selection, inputType));
  }

  type(text) {
    for (const key of text) this.input(key === "\n" ? "insertLineBreak" : "insertText", key);
  }

  backspace() {
    const [start, end] = this.selection;
    this.input("deleteContentBackward", "", start === end ? [start - 1, end] : [start, end]);
  }

  select(start, end = start) {
    this.selection = [start, end];
  }

  // What the page does for a paste, a replacement, a clear or a restore.
  replaceWhole(text, selectionAfter = [text.length, text.length]) {
    const before = this.text;
    const selectionBefore = this.selection;
    this.text = text;
    this.selection = selectionAfter;
    this.history.record(changeBetween(before, text, selectionBefore, selectionAfter));
  }

  #apply(step) {
    if (step === null) return false;
    this.text = this.text.slice(0, step.start) + step.text + this.text.slice(step.end);
    this.selection = step.selection;
    return true;
  }

  undo() {
    return this.#apply(this.history.undo());
  }

  redo() {
    return this.#apply(this.history.redo());
  }

  /** The texts and selections that undoing everything walks through, newest first. */
  undoAll() {
    const seen = [];
    while (this.undo()) seen.push([this.text, this.selection]);
    return seen;
  }
}

test("typing makes one step per word, each with the caret where it was", () => {
  const editor = new Editor();
  editor.type("hi there\nnext");
  assert.deepEqual(editor.undoAll(), [
    ["hi there\n", [9, 9]],
    ["hi ", [3, 3]],
    ["", [0, 0]],
  ]);
  assert.equal(editor.undo(), false);
  for (const expected of ["hi ", "hi there\n", "hi there\nnext"]) {
    assert.equal(editor.redo(), true);
    assert.equal(editor.text, expected);
  }
  assert.equal(editor.redo(), false);
  assert.deepEqual(editor.selection, [13, 13]);
});

test("a moved caret, a switch between typing and deleting, or an undo starts a new step", () => {
  const cases = [
    {
      name: "caret moved",
      act: (e) => { e.type("ab"); e.select(0); e.type("X"); },
      steps: [["ab", [0, 0]], ["", [0, 0]]],
    },
    {
      name: "typing, then deleting, then typing",
      act: (e) => { e.type("abc"); e.backspace(); e.backspace(); e.type("d"); },
      steps: [["a", [1, 1]], ["abc", [3, 3]], ["", [0, 0]]],
    },
    {
      name: "typing over a selection goes on as one step",
      act: (e) => { e.select(1, 3); e.type("XY"); },
      start: "abcd",
      steps: [["abcd", [1, 3]]],
    },
    {
      name: "after an undo and more typing",
      act: (e) => { e.type("ab"); e.undo(); e.type("c"); e.type("d"); },
      steps: [["", [0, 0]]],
    },
  ];
  for (const c of cases) {
    const editor = new Editor(c.start ?? "");
    c.act(editor);
    assert.deepEqual(editor.undoAll(), c.steps, c.name);
  }
});

test("backspaces in a row are one step, and undoing them puts the caret back at their start", () => {
  const editor = new Editor("one two", 7);
  for (let i = 0; i < 4; i++) editor.backspace();
  assert.equal(editor.text, "one");
  assert.deepEqual(editor.undoAll(), [["one two", [7, 7]]]);
});

test("every whole-text change is a step of its own, between the typing around it", () => {
  const editor = new Editor();
  editor.type("draft");
  editor.replaceWhole("pasted text", [0, 6]);
  editor.replaceWhole("pasted TEXT");
  editor.type("!");
  editor.replaceWhole("");
  assert.deepEqual(editor.undoAll(), [
    ["pasted TEXT!", [12, 12]],
    ["pasted TEXT", [11, 11]],
    ["pasted text", [0, 6]],
    ["draft", [5, 5]],
    ["", [0, 0]],
  ]);
});

test("a new change drops what was undone", () => {
  const editor = new Editor();
  editor.type("one ");
  editor.type("two");
  editor.undo();
  editor.replaceWhole("other");
  assert.equal(editor.redo(), false);
  assert.equal(editor.text, "other");
});

test("the change an input made, known from the selection and caret, is the one the texts show", () => {
  const cases = [
    { name: "a key at the end", before: "ab", selection: [2, 2], after: "abc", caret: 3, inputType: "insertText" },
    { name: "a key over a selection", before: "abcd", selection: [1, 3], after: "aXd", caret: 2, inputType: "insertText" },
    { name: "a key after the same letter", before: "aa", selection: [1, 1], after: "aaa", caret: 2, inputType: "insertText" },
    { name: "backspace of a surrogate pair", before: "a😀b", selection: [3, 3], after: "ab", caret: 1, inputType: "deleteContentBackward" },
    { name: "forward delete", before: "abc", selection: [1, 1], after: "ac", caret: 1, inputType: "deleteContentForward" },
    { name: "a paste in the middle", before: "ab", selection: [1, 1], after: "a--b", caret: 3, inputType: "insertFromPaste" },
    { name: "a cut", before: "abcd", selection: [1, 3], after: "ad", caret: 1, inputType: "deleteByCut" },
    { name: "a drop, found by comparing", before: "abcd", selection: [0, 1], after: "bcad", caret: 2, caretEnd: 3, inputType: "insertFromDrop" },
  ];
  for (const c of cases) {
    const selectionAfter = [c.caret, c.caretEnd ?? c.caret];
    const change = inputChange(c.before, c.after, c.selection, selectionAfter, c.inputType);
    const rebuilt = c.before.slice(0, change.start) + change.inserted + c.before.slice(change.start + change.removed.length);
    assert.equal(rebuilt, c.after, c.name);
    const undone = c.after.slice(0, change.start) + change.removed + c.after.slice(change.start + change.inserted.length);
    assert.equal(undone, c.before, c.name);
  }
});

test("the oldest steps go once the history holds its limit", () => {
  const editor = new Editor();
  editor.history = new UndoHistory(2);
  for (const text of ["a", "b", "c"]) editor.replaceWhole(text);
  assert.deepEqual(editor.undoAll(), [["b", [1, 1]], ["a", [1, 1]]]);
});
