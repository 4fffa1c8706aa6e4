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

/** The status the page starts with: "ready", or that it was loaded again after a crash. */
export function showStartStatus() {
  if (native.wasRestarted()) setTimedStatus("pageRestarted");
}
