// The history pane: the stored snapshots as the native side lists them, filtered by the typed
// text; a click on one hands its record to whoever the page named at start.
import { filterHistory } from "../logic/history-filter.js";
import { actionLabel, translate } from "../logic/translate.js";
import { byId, on } from "../platform/dom.js";
import * as native from "../platform/native.js";
import { onLanguageApplied } from "./language.js";

// The records of the last listing, newest first, as received; where that listing left off in
// the history file; and the fetch under way, which the next one waits for so that each
// brings up to date what the one before it left.
let historyItems = [];
let historyMark = "";
let fetching = Promise.resolve();
let onPick = () => {};

/**
 * Brings the pane up to date with the history file: only the records appended since the last
 * listing are fetched and drawn, unless the file changed otherwise. Never fails: a failed
 * fetch leaves the list as it was.
 */
export function loadHistory() {
  fetching = fetching.then(fetchHistory);
  return fetching;
}

async function fetchHistory() {
  let update;
  try {
    update = await native.listHistorySince(historyMark);
  } catch (error) {
    console.error("list_history_since failed:", error);
    return;
  }
  historyMark = update.mark;
  if (update.whole) {
    historyItems = update.items;
  } else if (update.items.length > 0) {
    historyItems = update.items.concat(historyItems).slice(0, update.limit);
  } else {
    return;
  }
  renderHistory();
}

/** Draws the records through the filter field's text. Record texts only ever become DOM text. */
export function renderHistory() {
  const list = byId("historyList");
  const shown = filterHistory(historyItems, byId("historySearch").value);
  if (shown.length === 0) {
    list.replaceChildren(emptyBlock());
    return;
  }
  const lines = translate("lines");
  const actionNames = new Map();
  const nameOf = (code) => {
    if (!actionNames.has(code)) actionNames.set(code, actionLabel(code));
    return actionNames.get(code);
  };
  const entries = document.createDocumentFragment();
  for (const item of shown) {
    entries.append(entryButton(item, nameOf(item.action) + " · " + item.line_count + " " + lines));
  }
  list.replaceChildren(entries);
}

// The meta line reads "time · action · lines"; the style sheet shows the time and the rest on
// two lines of their own and hides the separator between them.
function entryButton(item, whatAndLines) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "history-item";
  const meta = span("history-meta", "");
  meta.append(span("history-time", item.time), span("history-meta-separator", " · "), span("history-what", whatAndLines));
  button.append(span("history-title", item.title || translate("unnamedText")), meta);
  button.addEventListener("click", () => onPick(item));
  return button;
}

function span(className, text) {
  const element = document.createElement("span");
  element.className = className;
  element.textContent = text;
  return element;
}

function emptyBlock() {
  const block = document.createElement("div");
  block.className = "history-empty";
  const heading = document.createElement("strong");
  heading.textContent = translate("historyEmpty");
  const line = document.createElement("span");
  line.textContent = translate("historyEmptyHelp");
  block.append(heading, line);
  return block;
}

/** Wires the filter and refresh controls; `pick` receives the record of a clicked entry. */
export function initHistory(pick) {
  onPick = pick;
  on("historySearch", "input", renderHistory);
  on("refreshHistoryBtn", "click", loadHistory);
  onLanguageApplied(renderHistory);
}
