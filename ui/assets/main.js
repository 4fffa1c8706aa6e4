// The page's entry: registers every handler, then starts in a fixed order.
import { applyTheme, initWindowDrag } from "./controls.js";
import { initEditor } from "./editor.js";
import { initHistory, loadHistory } from "./history.js";
import { applyLanguage } from "./i18n.js";
import { initSearch } from "./search.js";

initWindowDrag();
initSearch();
initEditor();
initHistory();
window.addEventListener("languagechange", () => applyLanguage());

applyTheme();
applyLanguage();
loadHistory();
