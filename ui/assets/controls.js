// The page's link to the window: theme, pin button, launch-at-startup controls and the
// window-drag regions.
import { translate } from "./i18n.js";

const darkModeKey = "quillet.darkMode";
const byId = (id) => document.getElementById(id);

// Every load pins the window again, so the flag starts true and is never stored.
let pinned = true;
let autostartEnabled = false;

export function updatePinButton() {
  const button = byId("pinBtn");
  button.classList.toggle("active", pinned);
  button.textContent = translate(pinned ? "pinOn" : "pinOff");
}

export function applyTheme() {
  const dark = localStorage.getItem(darkModeKey) === "true";
  document.body.classList.toggle("dark", dark);
  byId("darkModeInput").checked = dark;
}

export function updateAutostartControls() {
  byId("autostartInput").checked = autostartEnabled;
  byId("autostartHint").textContent = translate(autostartEnabled ? "autostartHelpOn" : "autostartHelpOff");
}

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
  if ((event.buttons & 1) !== 0) askWindow(window.quillet.startDragging);
}

// The title bar and the brand move the window only for presses on their own free area, so
// the buttons, the name and the status line inside them stay ordinary elements.
function dragOnOwnArea(region) {
  region.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || event.target !== region) return;
    if (event.detail === 2) askWindow(window.quillet.toggleMaximize);
    else armMove(event);
  });
}

export function initWindowDrag() {
  for (const region of document.querySelectorAll(".titlebar, .brand")) dragOnOwnArea(region);
  byId("collapsedRail").addEventListener("mousedown", armMove);
  window.addEventListener("mousemove", followArmedMove);
  window.addEventListener("mouseup", () => (moveArmed = false));
}
