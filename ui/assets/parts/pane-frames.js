// Keeps each pane's layer (see .pane-frame in app.css) on the place the layout gives its pane.
// Both panes reach the window's bottom edge, and the editor pane its right edge, the history
// pane its left: so every move of a pane's top or inner edge (the toolbar growing, the history
// pane going in the narrow layout) changes its size too, and a size observer sees every change
// of place.
function placeFrame(pane, frame) {
  const box = pane.getBoundingClientRect();
  for (const [name, value] of [["top", box.top], ["left", box.left], ["width", box.width], ["height", box.height]]) {
    frame.style.setProperty(`--pane-frame-${name}`, `${value}px`);
  }
  frame.dataset.placed = "";
}

export function initPaneFrames() {
  for (const frame of document.querySelectorAll(".pane-frame")) {
    const pane = frame.parentElement;
    new ResizeObserver(() => placeFrame(pane, frame)).observe(pane);
  }
}
