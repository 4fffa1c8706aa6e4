// The settings dialog's own controls: the dark theme and launch at sign-in. (The language
// select is the language part's.)
import { translate } from "../logic/translate.js";
import { byId, on } from "../platform/dom.js";
import * as native from "../platform/native.js";
import { onLanguageApplied, storedLanguageChoice } from "./language.js";
import { setStatus } from "./status.js";

const darkModeKey = "quillet.darkMode";

let autostartEnabled = false;

export function applyTheme() {
  const dark = localStorage.getItem(darkModeKey) === "true";
  document.body.classList.toggle("dark", dark);
  byId("darkModeInput").checked = dark;
}

function updateAutostartControls() {
  byId("autostartInput").checked = autostartEnabled;
  byId("autostartHint").textContent = translate(autostartEnabled ? "autostartHelpOn" : "autostartHelpOff");
}

export async function loadAutostart() {
  try {
    autostartEnabled = (await native.getAutostartEnabled()) === true;
  } catch (error) {
    autostartEnabled = false;
    console.error("get_autostart_enabled failed:", error);
  }
  updateAutostartControls();
}

// While the command runs a second switch is refused, but the checkbox stays enabled: a
// disabled control drops the keyboard focus, and nothing takes it back. The state asked for is
// the opposite of the last known one, not the checkbox's own.
let autostartBusy = false;

function refuseWhileBusy(event) {
  if (autostartBusy) event.preventDefault();
}

async function toggleAutostart() {
  const checkbox = byId("autostartInput");
  autostartBusy = true;
  checkbox.setAttribute("aria-busy", "true");
  try {
    autostartEnabled = (await native.setAutostartEnabled(!autostartEnabled)) === true;
    updateAutostartControls();
    setStatus(autostartEnabled ? "autostartOn" : "autostartOff");
  } catch (error) {
    checkbox.checked = autostartEnabled;
    setStatus("autostartFailed");
    console.error("set_autostart_enabled failed:", error);
  } finally {
    autostartBusy = false;
    checkbox.removeAttribute("aria-busy");
  }
}

/** Shows every setting as it stands, for the dialog about to open. */
export function showCurrentSettings() {
  byId("languageSelect").value = storedLanguageChoice();
  applyTheme();
  updateAutostartControls();
}

export function initSettings() {
  on("darkModeInput", "change", (event) => {
    localStorage.setItem(darkModeKey, String(event.target.checked));
    applyTheme();
  });
  on("autostartInput", "click", refuseWhileBusy);
  on("autostartInput", "change", toggleAutostart);
  onLanguageApplied(updateAutostartControls);
}
