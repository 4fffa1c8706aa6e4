// Find and replace in the editor's text: the live search, stepping through the matches, the
// two replace operations, and the status bar's stats line and match label.
import { whenKeysPause } from "../logic/key-pause.js";
import { countLineBreaks, lineCount } from "../logic/lines.js";
import { countMatches, findMatches, NO_MATCHES, replaceMatches } from "../logic/matching.js";
import { translate } from "../logic/translate.js";
import { byId, on, writeLive } from "../platform/dom.js";
import * as native from "../platform/native.js";
import { onLanguageApplied } from "./language.js";
import { replaceEditorText } from "./editor-text.js";
import { hideMatch, initMatchHighlight, showMatch } from "./match-highlight.js";
import { recordEdit } from "./snapshots.js";
import { afterShowingBusy, setTimedStatus } from "./status.js";

// The matches of the last search and the index of the current one (-1 when there is none).
let lastMatches = NO_MATCHES;
let currentMatch = -1;

// What a search does to the editor once the matches are known. A keystroke meant for the find
// field must never land in the editor, and one typed in the editor must not replace a match
// the user never selected. So typing in the find field SHOWs the current match: it becomes the
// editor's selection, marked and scrolled into view, while the focus stays in the find field;
// typing in the editor LEAVEs the editor as it is; everything else SELECTs the match in the
// focused editor.
export const SELECT = "select";
export const SHOW = "show";
export const LEAVE = "leave";

// The height of a line assumed when scrolling a match into view: a fixed estimate, in which
// lines wrapped by the text area are not counted.
const LINE_HEIGHT_ESTIMATE = 20;

/**
 * Searches the editor's text for the find text again. `reset` makes the first match current;
 * otherwise the current index is kept within the new list. `effect` says what happens to the
 * editor: SELECT the current match, SHOW it with the focus left where it is, or LEAVE the
 * editor as it is.
 */
export function runSearch(reset = false, effect = SELECT) {
  searchAgain(reset, effect);
  updateStatusBar();
}

const updateStatusBarWhenKeysPause = whenKeysPause(updateStatusBar);

/**
 * As `runSearch(false, LEAVE)`, for a key typed in the editor: the matches follow at once, the
 * counts and the match label when the keys pause. Rewriting them costs this engine a repaint of
 * the editor's whole layer, several times what the key itself costs.
 */
export function followTyping() {
  searchAgain(false, LEAVE);
  updateStatusBarWhenKeysPause();
}

function searchAgain(reset, effect) {
  const find = byId("findInput").value;
  const previous = currentMatch;
  lastMatches = NO_MATCHES;
  currentMatch = -1;
  if (find !== "") {
    lastMatches = countMatches(byId("editor").value, find, byId("caseInput").checked);
    if (lastMatches.count > 0) {
      currentMatch = reset ? 0 : Math.min(Math.max(previous, 0), lastMatches.count - 1);
      if (effect === SELECT) selectCurrentMatch();
      if (effect === SHOW) showCurrentMatch();
    }
  }
  if (currentMatch === -1) hideMatch();
}

export function selectCurrentMatch() {
  const range = lastMatches.at(currentMatch);
  if (range === undefined) return;
  const editor = byId("editor");
  editor.focus();
  editor.setSelectionRange(range[0], range[1]);
  scrollToCurrentMatch();
}

function showCurrentMatch() {
  const range = lastMatches.at(currentMatch);
  byId("editor").setSelectionRange(range[0], range[1]);
  revealAtNextFrame();
}

// Scrolling and marking need the editor laid out. While the user types, that waits for the
// frame the engine lays out anyway, instead of forcing a layout of a long text on every
// keystroke.
let revealPending = false;

function revealAtNextFrame() {
  if (revealPending) return;
  revealPending = true;
  requestAnimationFrame(() => {
    revealPending = false;
    const range = lastMatches.at(currentMatch);
    if (range === undefined) return;
    scrollToCurrentMatch();
    if (document.activeElement === byId("findInput")) showMatch(range);
  });
}

function scrollToCurrentMatch() {
  const range = lastMatches.at(currentMatch);
  if (range === undefined) return;
  const editor = byId("editor");
  const line = countLineBreaks(editor.value, range[0]);
  editor.scrollTop = Math.max(0, line * LINE_HEIGHT_ESTIMATE - editor.clientHeight / 2);
}

/**
 * Moves the current match by `step` (-1 or +1), wrapping around at either end; `effect` as
 * for `runSearch`, SELECT or SHOW.
 */
export function stepMatch(step, effect = SELECT) {
  const count = lastMatches.count;
  if (count === 0) {
    runSearch(true, effect);
    return;
  }
  currentMatch = (currentMatch + step + count) % count;
  if (effect === SHOW) showCurrentMatch();
  else selectCurrentMatch();
  updateStatusBar();
  // A step is asked for: its match is told, also when it is the one already shown.
  native.announce(matchLabel());
}

// Enter and Shift+Enter in the find field, and F3 and Shift+F3 wherever the focus is in the
// normal look, step through the matches as every find bar does. From the find field the focus
// stays there, so that the next Enter steps again instead of replacing the match in the editor.
function stepByKey(event) {
  const inFindField = event.target === byId("findInput");
  const stepKey = event.key === "F3" || (inFindField && event.key === "Enter");
  if (!stepKey || event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return;
  if (event.target.closest?.(".modal-backdrop, .collapsed-rail")) return;
  event.preventDefault();
  stepMatch(event.shiftKey ? -1 : 1, inFindField ? SHOW : SELECT);
}

export function replaceCurrent() {
  const find = byId("findInput").value;
  if (find === "") return;
  if (lastMatches.count === 0) runSearch(true);
  const range = lastMatches.at(currentMatch);
  if (range === undefined) return;
  const replacement = byId("replaceInput").value;
  const text = byId("editor").value;
  replaceEditorText(text.slice(0, range[0]) + replacement + text.slice(range[1]), () => {
    recordEdit("replace", find, replacement, 1, true);
    runSearch(false);
  });
}

export function replaceEvery() {
  const find = byId("findInput").value;
  if (find === "") return;
  const editor = byId("editor");
  const text = editor.value;
  const replacement = byId("replaceInput").value;
  const matches = findMatches(text, find, byId("caseInput").checked);
  const count = matches.count;
  if (count === 0) return;
  afterShowingBusy("replacing", text.length, () => {
    // Typed into while the status was being shown: the matches are looked for again.
    if (editor.value !== text) return replaceEvery();
    replaceEditorText(replaceMatches(text, matches, replacement), () => {
      recordEdit("replace_all", find, replacement, count, true);
      runSearch(false);
    });
    setTimedStatus("replaced", { count });
  });
}

/** Rewrites the stats line and the match label. */
export function updateStatusBar() {
  const text = byId("editor").value;
  writeLive(byId("stats"), translate("words") + " " + text.length + " · " + translate("lines") + " " + lineCount(text));
  writeLive(byId("matches"), matchLabel());
}

function matchLabel() {
  if (byId("findInput").value === "") return translate("noSearch");
  const count = lastMatches.count;
  if (count === 0) return translate("matchCount", { count: 0 });
  return translate("matchCurrent", { current: currentMatch + 1, count });
}

export function initSearch() {
  on("findInput", "input", () => runSearch(true, SHOW));
  initMatchHighlight();
  on("caseInput", "change", () => runSearch(true));
  on("prevBtn", "click", () => stepMatch(-1));
  on("nextBtn", "click", () => stepMatch(1));
  document.addEventListener("keydown", stepByKey);
  on("replaceBtn", "click", replaceCurrent);
  on("replaceAllBtn", "click", replaceEvery);
  onLanguageApplied(updateStatusBar);
}
