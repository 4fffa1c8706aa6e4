// Keeps the editor's layer (see .editor-frame in app.css) on the place the layout gives the
// editor pane. The pane reaches the window's bottom and right edges, so every move of its top
// or left edge (the toolbar growing, the history pane going in the narrow layout) changes its
// size too, and a size observer sees every change of place.
import { byId } from "../platform/dom.js";

function placeFrame(pane, frame) {
  const box = pane.getBoundingClientRect();
  for (const [name, value] of [["top", box.top], ["left", box.left], ["width", box.width], ["height", box.height]]) {
    frame.style.setProperty(`--editor-frame-${name}`, `${value}px`);
  }
  frame.dataset.placed = "";
}

export function initEditorFrame() {
  const pane = byId("editor").closest(".editor-pane");
  const frame = pane.querySelector(".editor-frame");
  new ResizeObserver(() => placeFrame(pane, frame)).observe(pane);
}
