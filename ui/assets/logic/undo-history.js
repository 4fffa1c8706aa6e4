// The editor's undo history: each step is one change of its text, with the selection before
// and after it. A run of typing makes one step per word, as editors group it; every change
// the page makes to the whole text (paste, replace, clear, restore) is a step of its own.
//
// A step keeps only the changed piece of text: `removed` and `inserted` at `start`, so that a
// keystroke in a long text costs the length of the key, not of the text.

/** What a change did, as far as grouping goes. */
export const TYPING = "typing";
export const DELETING_BACKWARD = "deleting-backward";
export const DELETING_FORWARD = "deleting-forward";
/** A change that always stands alone: a paste inside the text, a drop, a cut, a page action. */
export const SINGLE = "single";

const KINDS = {
  insertText: TYPING,
  insertLineBreak: TYPING,
  insertParagraph: TYPING,
  deleteContentBackward: DELETING_BACKWARD,
  deleteContentForward: DELETING_FORWARD,
};

// The engine's changes whose caret ends at the end of what was put in, so that the change is
// known from the selection before it and the caret after it, without comparing whole texts.
const CARET_AT_END = new Set([
  "insertText",
  "insertLineBreak",
  "insertParagraph",
  "insertFromPaste",
  "insertFromYank",
  "insertReplacementText",
  "deleteContentBackward",
  "deleteContentForward",
  "deleteWordBackward",
  "deleteWordForward",
  "deleteSoftLineBackward",
  "deleteSoftLineForward",
  "deleteHardLineBackward",
  "deleteHardLineForward",
  "deleteByCut",
]);

/** The grouping kind of the engine's input type `inputType`. */
export const kindOf = (inputType) => KINDS[inputType] ?? SINGLE;

// A piece of a long text, as a string of its own: a short slice would otherwise keep the
// whole text it was cut from alive for as long as the step lives.
function piece(text, start, end) {
  const slice = text.slice(start, end);
  return slice.length * 2 < text.length ? slice.split("").join("") : slice;
}

/**
 * The step that turned `before` (with the selection `selectionBefore`, a [start, end] pair)
 * into `after` (with `selectionAfter`), found by comparing the two texts from both ends.
 */
export function changeBetween(before, after, selectionBefore, selectionAfter, kind = SINGLE) {
  const shorter = Math.min(before.length, after.length);
  let start = 0;
  while (start < shorter && before.charCodeAt(start) === after.charCodeAt(start)) start++;
  let tail = 0;
  while (tail < shorter - start && before.charCodeAt(before.length - 1 - tail) === after.charCodeAt(after.length - 1 - tail)) tail++;
  return {
    kind,
    start,
    removed: piece(before, start, before.length - tail),
    inserted: piece(after, start, after.length - tail),
    selectionBefore,
    selectionAfter,
  };
}

/**
 * The step of one change the engine made to the text on input of type `inputType`. Most
 * changes are known from the selection before and the caret after: they start at the first
 * of the two and end at the caret; the others are found by comparing the texts.
 */
export function inputChange(before, after, selectionBefore, selectionAfter, inputType) {
  const kind = kindOf(inputType);
  const [caret, caretEnd] = selectionAfter;
  const start = Math.min(selectionBefore[0], caret);
  const tail = after.length - caret;
  const removedEnd = before.length - tail;
  if (!CARET_AT_END.has(inputType) || caret !== caretEnd || tail < 0 || removedEnd < start) {
    return changeBetween(before, after, selectionBefore, selectionAfter, kind);
  }
  return {
    kind,
    start,
    removed: piece(before, start, removedEnd),
    inserted: piece(after, start, caret),
    selectionBefore,
    selectionAfter,
  };
}

const endsInSpace = (text) => /\s$/.test(text);
const startsWord = (text) => /^\S/.test(text);

// Whether `next` goes on with the typing or deleting of `last`, so that both are one step:
// typing goes on at the caret where the last key left it, up to the first letter of the next
// word; deleting goes on from where the last deletion ended, in the same direction.
function continues(last, next) {
  if (last.kind !== next.kind) return false;
  switch (next.kind) {
    case TYPING:
      return next.removed === "" && next.start === last.start + last.inserted.length &&
        !(endsInSpace(last.inserted) && startsWord(next.inserted));
    case DELETING_BACKWARD:
      return next.inserted === "" && last.inserted === "" && next.start + next.removed.length === last.start;
    case DELETING_FORWARD:
      return next.inserted === "" && last.inserted === "" && next.start === last.start;
    default:
      return false;
  }
}

function joined(last, next) {
  const step = { ...last, selectionAfter: next.selectionAfter };
  if (next.kind === TYPING) step.inserted = last.inserted + next.inserted;
  if (next.kind === DELETING_BACKWARD) {
    step.start = next.start;
    step.removed = next.removed + last.removed;
  }
  if (next.kind === DELETING_FORWARD) step.removed = last.removed + next.removed;
  return step;
}

/**
 * The steps that can be undone and redone. `undo` and `redo` answer what to do to the text
 * as it is now: replace its range [start, end) by `text`, then select `selection`.
 */
export class UndoHistory {
  #done = [];
  #undone = [];
  #open = false;
  #limit;

  constructor(limit = 200) {
    this.#limit = limit;
  }

  /** Records a change; it joins the last step when it goes on with it. */
  record(change) {
    if (change.removed === "" && change.inserted === "") return;
    this.#undone = [];
    const last = this.#done.at(-1);
    if (this.#open && last !== undefined && continues(last, change)) {
      this.#done[this.#done.length - 1] = joined(last, change);
    } else {
      this.#done.push(change);
      if (this.#done.length > this.#limit) this.#done.shift();
    }
    this.#open = change.kind !== SINGLE;
  }

  /** The next change starts a step of its own, whatever it is. */
  close() {
    this.#open = false;
  }

  undo() {
    const step = this.#done.pop();
    if (step === undefined) return null;
    this.#undone.push(step);
    this.#open = false;
    return { start: step.start, end: step.start + step.inserted.length, text: step.removed, selection: step.selectionBefore };
  }

  redo() {
    const step = this.#undone.pop();
    if (step === undefined) return null;
    this.#done.push(step);
    this.#open = false;
    return { start: step.start, end: step.start + step.removed.length, text: step.inserted, selection: step.selectionAfter };
  }
}
