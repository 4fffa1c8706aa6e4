// Moving the window by its title bar, its brand and the floating icon, and maximising it by a
// double press on the title bar, through the native side as the window manager's own title
// bar would.
import { byId } from "../platform/dom.js";
import * as native from "../platform/native.js";

function askWindow(operation) {
  operation().catch((error) => console.error(error));
}

// A native move is asked for only once the pointer moves with the button still down: asked
// for on the press itself, it could reach the window manager after a quick click had already
// ended, and the window would then follow the pointer with no button held.
let moveArmed = false;

function armMove(event) {
  moveArmed = event.button === 0;
}

function followArmedMove(event) {
  if (!moveArmed) return;
  moveArmed = false;
  if ((event.buttons & 1) !== 0) askWindow(native.startDragging);
}

// The title bar and the brand move the window only for presses on their own free area, so
// the buttons, the name and the status line inside them stay ordinary elements.
function dragOnOwnArea(region) {
  region.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || event.target !== region) return;
    if (event.detail === 2) askWindow(native.toggleMaximize);
    else armMove(event);
  });
}

export function initWindowDrag() {
  for (const region of document.querySelectorAll(".titlebar, .brand")) dragOnOwnArea(region);
  byId("collapsedRail").addEventListener("mousedown", armMove);
  window.addEventListener("mousemove", followArmedMove);
  window.addEventListener("mouseup", () => (moveArmed = false));
}
