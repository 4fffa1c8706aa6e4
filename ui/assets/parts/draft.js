// The editor's text kept as it is typed, apart from the history: the history gets one
// snapshot per pause, while a long run of typing without one would otherwise be kept
// nowhere until it ends. The draft follows the text at most a second behind, so a crash of
// the page or of the whole program loses that second at most; a quit that stored the text
// forgets it, so only an end that lost something finds a draft at the next start.
import { byId } from "../platform/dom.js";
import * as native from "../platform/native.js";

const DRAFT_LATEST_MS = 1000;

// The pending keep, started by the first change not kept yet and not moved by later ones.
let pending = null;
// The text the draft holds (null: not known, as at the start).
let kept = null;
// The last keep asked for. The native side takes commands one at a time in the order they
// were sent, so the last keep sent is the one that stays, and a keep sent before a store is
// done before it.
let keeping = Promise.resolve();

function keep(text) {
  if (pending !== null) window.clearTimeout(pending);
  pending = null;
  if (text === kept) return keeping;
  kept = text;
  keeping = native.saveDraft(text).catch((error) => {
    console.error("save_draft failed:", error);
    if (kept === text) kept = null;
  });
  return keeping;
}

/** Keeps the editor's text now; completes once it is kept (or failed, which is logged). */
export const keepDraft = () => keep(byId("editor").value);

/** Keeps the editor's text a second after the first change since the last keep. */
export function keepDraftSoon() {
  if (pending === null) pending = window.setTimeout(keepDraft, DRAFT_LATEST_MS);
}

/** Says there is no draft: the text is stored in the history, or there is none. */
export const forgetDraft = () => keep("");

/** The draft a crash (or a quit that could not store the text) left behind; empty when none. */
export async function readDraft() {
  try {
    const text = await native.readDraft();
    kept ??= text;
    return text;
  } catch (error) {
    console.error("read_draft failed:", error);
    return "";
  }
}
