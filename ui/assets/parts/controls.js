// The page's link to the window: pinning, the floating icon, the settings and close dialogs
// and the keyboard shortcuts. The window itself is the native side's; the page asks for
// changes and follows the events that report them.
import { translate } from "../logic/translate.js";
import { byId, on } from "../platform/dom.js";
import * as native from "../platform/native.js";
import { copyResult } from "./editor.js";
import { onLanguageApplied, setTooltip } from "./language.js";
import { showCurrentSettings } from "./settings.js";
import { editorTextStored, flushAutosave } from "./snapshots.js";
import { setStatus } from "./status.js";

// Every load pins the window again, so the flag starts true and is never stored.
let pinned = true;
let collapsed = false;

function updatePinButton() {
  const button = byId("pinBtn");
  button.classList.toggle("active", pinned);
  button.setAttribute("aria-pressed", String(pinned));
  button.textContent = translate(pinned ? "pinOn" : "pinOff");
  setTooltip(button, "pinTitle");
}

/** A failing `set_pinned` is left to reject: the button keeps its new look either way. */
export async function setPinnedState(flag) {
  pinned = flag;
  updatePinButton();
  await native.setPinned(flag);
}

// Where the focus was when a dialog opened, so that closing the dialog can give it back
// instead of leaving it on nothing.
const focusBefore = new Map();

function isOpen(backdrop) {
  return backdrop.classList.contains("open");
}

function showDialog(backdrop, focusTarget) {
  if (!isOpen(backdrop)) focusBefore.set(backdrop, document.activeElement);
  backdrop.classList.add("open");
  backdrop.setAttribute("aria-hidden", "false");
  focusTarget.focus();
}

function hideDialog(backdrop) {
  const hadFocus = backdrop.contains(document.activeElement);
  backdrop.classList.remove("open");
  backdrop.setAttribute("aria-hidden", "true");
  const previous = focusBefore.get(backdrop);
  focusBefore.delete(backdrop);
  if (hadFocus && previous?.isConnected) previous.focus();
}

export function openSettings() {
  if (collapsed) return;
  closeCloseDialog();
  showCurrentSettings();
  showDialog(byId("settingsDialog"), byId("languageSelect"));
}

export function closeSettings() {
  hideDialog(byId("settingsDialog"));
}

/** The answer to a close request; a request to close the floating icon is ignored. */
export function openCloseDialog() {
  if (collapsed) return;
  closeSettings();
  showDialog(byId("closeDialog"), byId("floatInsteadBtn"));
  return tellWhetherQuitLoses();
}

// The dialog says plainly when quitting would lose the editor's text, and offers to copy it
// first: what typing left pending is stored now, and the text counts as lost only when the
// history does not hold it after that (saving fails).
async function tellWhetherQuitLoses() {
  await flushAutosave();
  const loses = !editorTextStored();
  byId("closeUnsaved").hidden = !loses;
  byId("closeCopyBtn").hidden = !loses;
}

export function closeCloseDialog() {
  hideDialog(byId("closeDialog"));
}

/** The page takes the collapsed look only when the native side reports the collapse. */
export async function collapseToFloat() {
  closeCloseDialog();
  closeSettings();
  try {
    await native.collapseToFloat();
  } catch (error) {
    setCollapsed(false);
    setStatus("floatFailed");
    console.error("collapse_to_edge failed:", error);
  }
}

export async function expandFromFloat() {
  if (!collapsed) return;
  try {
    await native.expandFromFloat();
  } catch (error) {
    setCollapsed(false);
    console.error("expand_from_edge failed:", error);
  }
}

// The control of the normal look that last had the focus, other than the float button, so
// that the window comes back from the icon ready for the keys it had before floating.
let focusBeforeFloat = null;

function rememberFocus(event) {
  if (event.target.closest(".shell") && event.target !== byId("collapseBtn")) focusBeforeFloat = event.target;
}

export function setCollapsed(flag) {
  const wasCollapsed = collapsed;
  collapsed = flag;
  if (flag && document.activeElement === document.body) focusBeforeFloat = null;
  if (flag) {
    closeCloseDialog();
    closeSettings();
  }
  document.body.classList.toggle("collapsed", flag);
  if (flag) byId("collapsedRail").focus();
  if (!flag && wasCollapsed) (focusBeforeFloat?.isConnected ? focusBeforeFloat : byId("editor")).focus();
}

// The controls Tab reaches in `container`, in the order it reaches them.
function tabStops(container) {
  return [...container.querySelectorAll("button, select, input, textarea, [tabindex]")].filter(
    (control) => control.tabIndex >= 0 && !control.disabled && control.getClientRects().length > 0,
  );
}

// Tab and Shift+Tab go round the open dialog's own controls, never to the page behind it. In
// the normal look they go round the page's controls: past the last one the engine would hand
// the focus to the web view itself, a stop with no name that a screen reader calls "grayed".
// The floating icon's one stop is its rail, also when the focus left it: Chromium (WebView2)
// would go on from there past the hidden controls and out of the page.
function keepTabInside(event) {
  const dialog = document.querySelector(".modal-backdrop.open .modal");
  if (dialog === null && collapsed) {
    event.preventDefault();
    byId("collapsedRail").focus();
    return;
  }
  const controls = tabStops(dialog ?? document.querySelector(".shell"));
  const at = controls.indexOf(document.activeElement);
  const atEnd = event.shiftKey ? at === 0 : at === controls.length - 1;
  if (dialog === null && !atEnd) return;
  const next = event.shiftKey ? (at <= 0 ? controls.length - 1 : at - 1) : (at + 1) % controls.length;
  event.preventDefault();
  controls[next].focus();
}

function expandByKey(event) {
  if (event.key !== "Enter" && event.key !== " ") return;
  event.preventDefault();
  expandFromFloat();
}

function focusAndSelect(field) {
  field.focus();
  field.select();
}

// Tested in order and independently; other modifiers are not looked at, so Ctrl+Shift+F
// acts as Ctrl+F.
function onKeyDown(event) {
  const letter = event.key.length === 1 ? event.key.toLowerCase() : "";
  if (event.ctrlKey && letter === "f") {
    event.preventDefault();
    focusAndSelect(byId("findInput"));
  }
  if (event.ctrlKey && letter === "h") {
    event.preventDefault();
    focusAndSelect(byId("replaceInput"));
  }
  if (event.ctrlKey && event.key === "Enter") {
    event.preventDefault();
    copyResult();
  }
  // With Shift held, X11 sends Tab as ISO_Left_Tab, which the engine names by its key code only.
  if (event.key === "Tab" || event.keyCode === 9) keepTabInside(event);
  if (event.key === "Escape") {
    if (isOpen(byId("settingsDialog"))) closeSettings();
    else if (isOpen(byId("closeDialog"))) closeCloseDialog();
    else collapseToFloat();
  }
}

function listenToWindow() {
  native.onCollapsed(() => setCollapsed(true));
  native.onExpanded(() => setCollapsed(false));
  native.onCollapseFailed(() => setCollapsed(false));
  native.onTrayExpandRequested(() => expandFromFloat());
  native.onCloseRequested(() => openCloseDialog());
}

function wireControls() {
  on("pinBtn", "click", () => setPinnedState(!pinned));
  on("settingsBtn", "click", openSettings);
  on("closeSettingsBtn", "click", closeSettings);
  on("collapseBtn", "click", collapseToFloat);
  on("collapsedRail", "dblclick", expandFromFloat);
  on("collapsedRail", "keydown", expandByKey);
  on("floatInsteadBtn", "click", collapseToFloat);
  on("closeCopyBtn", "click", copyResult);
  on("closeAppBtn", "click", () => native.closeApp());
  on("cancelCloseBtn", "click", closeCloseDialog);
}

/** Registers every handler of this module and starts following the window's events. */
export function initControls() {
  wireControls();
  listenToWindow();
  onLanguageApplied(updatePinButton);
  document.addEventListener("keydown", onKeyDown);
  document.addEventListener("focusin", rememberFocus);
  document.addEventListener("contextmenu", (event) => event.preventDefault());
}
