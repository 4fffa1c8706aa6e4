// The page's entry: registers every handler, then starts in a fixed order.
import { initControls, setPinnedState } from "./parts/controls.js";
import { beforeQuit, initEditor, restore, restoreDraft } from "./parts/editor.js";
import { initHistory, loadHistory } from "./parts/history.js";
import { applyLanguage, initLanguage } from "./parts/language.js";
import { initPaneFrames } from "./parts/pane-frames.js";
import { initSearch } from "./parts/search.js";
import { applyTheme, initSettings, loadAutostart } from "./parts/settings.js";
import { byId } from "./platform/dom.js";
import { initStatus, showStartStatus } from "./parts/status.js";
import { initWindowDrag } from "./parts/window-drag.js";
import { onQuitting } from "./platform/native.js";

initWindowDrag();
initControls();
initSettings();
initSearch();
initEditor();
initPaneFrames();
initHistory(restore);
initStatus();
initLanguage();
// Whatever ends the program, what was typed since the last snapshot is stored first.
onQuitting(beforeQuit);

applyTheme();
applyLanguage();
showStartStatus();
restoreDraft(loadHistory());
loadAutostart();
setPinnedState(true);
// Typing right after the start goes into the editor.
byId("editor").focus();

// The page is carried as one bundled script, in which its modules have no addresses of their
// own: the end-to-end tests and benchmarks reach the parts they drive inside the page here.
export * as controls from "./parts/controls.js";
export * as history from "./parts/history.js";
export * as language from "./parts/language.js";
export * as search from "./parts/search.js";
export * as snapshots from "./parts/snapshots.js";
export * as status from "./parts/status.js";
