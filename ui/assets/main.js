// The page's entry: registers every handler, then starts in a fixed order.
import { applyTheme, initControls, loadAutostart, setPinnedState } from "./controls.js";
import { initEditor } from "./editor.js";
import { initHistory, loadHistory } from "./history.js";
import { applyLanguage } from "./i18n.js";
import { initSearch } from "./search.js";

initControls();
initSearch();
initEditor();
initHistory();
window.addEventListener("languagechange", () => applyLanguage());

applyTheme();
applyLanguage();
loadHistory();
loadAutostart();
setPinnedState(true);
