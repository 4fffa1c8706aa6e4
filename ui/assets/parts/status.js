// The status line in the title bar: what the page did last, and when.
import { byId, writeLive } from "../platform/dom.js";
import * as native from "../platform/native.js";
import { timeStamp, translate } from "../logic/translate.js";
import { onLanguageApplied } from "./language.js";

/** Shows the text of `key` in the status line. */
export function setStatus(key) {
  writeLive(byId("saveState"), translate(key));
}

/** Shows the text of `key` followed by the time of day. */
export function setTimedStatus(key, values = {}) {
  writeLive(byId("saveState"), translate(key, values) + " · " + timeStamp());
}

/** A new language starts the status line afresh at "ready". */
export function initStatus() {
  onLanguageApplied(() => setStatus("ready"));
}

/** The status the page starts with: "ready", or that it was loaded again after a crash. */
export function showStartStatus() {
  if (native.wasRestarted()) setTimedStatus("pageRestarted");
}
