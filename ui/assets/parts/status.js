// The status line in the title bar: what the page did last, and when.
import { byId, writeLive } from "../platform/dom.js";
import * as native from "../platform/native.js";
import { timeStamp, translate } from "../logic/translate.js";
import { onLanguageApplied } from "./language.js";

// The status line is a live region for the screen readers that read one; the others are told
// each new status once. "Editing" is shown on every key typed and told to none: the typist
// knows, and it would cut off the echo of the key.
function show(text, told) {
  if (byId("saveState").textContent === text) return;
  writeLive(byId("saveState"), text);
  if (told) native.announce(text);
}

/** Shows the text of `key` in the status line. */
export function setStatus(key) {
  show(translate(key), key !== "editing");
}

/** Shows the text of `key` followed by the time of day. */
export function setTimedStatus(key, values = {}) {
  show(translate(key, values) + " · " + timeStamp(), true);
}

/** A new language starts the status line afresh at "ready". */
export function initStatus() {
  onLanguageApplied(() => setStatus("ready"));
}

/** That the draft's text is back in the editor, and whether the page was loaded again for it. */
export function showRestoredStatus() {
  const said = native.wasRestarted() ? [translate("pageRestarted"), translate("textRestored")] : [translate("textRestored")];
  show([...said, timeStamp()].join(" · "), true);
}

// Putting in a text this long keeps the page busy for a moment: the status says so first.
const LONG_TEXT = 100_000;

/**
 * Runs `work` at once for a text of `length` shorter than a long one; for a long one, shows
 * `key` first and runs it once that is on the screen. Completes with what `work` answers.
 */
export function afterShowingBusy(key, length, work) {
  if (length < LONG_TEXT) return Promise.resolve(work());
  setStatus(key);
  return new Promise((done) => requestAnimationFrame(() => setTimeout(() => done(work()), 0)));
}

/** The status the page starts with: "ready", or that it was loaded again after a crash. */
export function showStartStatus() {
  if (native.wasRestarted()) setTimedStatus("pageRestarted");
}
