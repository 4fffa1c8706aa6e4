// The current match, shown in the editor while the focus stays in the find field. A text area
// paints its selection only while it has the focus, so a copy of its text lies under it, laid
// out the same way, and the match is marked in the copy through the page's highlight registry.
import { byId } from "../platform/dom.js";

const HIGHLIGHT = "current-match";

// The copy is refreshed only when a match is to be shown over a text it does not hold yet:
// typing in the find field searches the same text again and again.
function copyOfEditorText() {
  const copy = byId("editorHighlight");
  const text = byId("editor").value;
  // A text area shows a line after a final line break; a block of text only when the break is
  // followed by something.
  const shown = text.endsWith("\n") ? text + " " : text;
  if (copy.firstChild?.data !== shown) copy.replaceChildren(document.createTextNode(shown));
  return copy;
}

function followEditorScroll() {
  byId("editorHighlight").scrollTop = byId("editor").scrollTop;
}

/** Marks the editor's text from `start` to `end` without giving the editor the focus. */
export function showMatch([start, end]) {
  const copy = copyOfEditorText();
  const range = new Range();
  range.setStart(copy.firstChild, start);
  range.setEnd(copy.firstChild, end);
  CSS.highlights.set(HIGHLIGHT, new Highlight(range));
  followEditorScroll();
}

export function hideMatch() {
  CSS.highlights.delete(HIGHLIGHT);
}

/** Once the editor has the focus its own selection shows; the mark goes with the find field's focus. */
export function initMatchHighlight() {
  const editor = byId("editor");
  editor.addEventListener("focus", hideMatch);
  editor.addEventListener("scroll", followEditorScroll);
  byId("findInput").addEventListener("blur", hideMatch);
}
