// The history pane: the stored snapshots as the native side lists them, filtered by the typed
// text, and put back into the editor with a click.
import { timeStamp } from "./editor.js";
import { actionLabel, translate } from "./i18n.js";
import { runSearch, updateStatusBar } from "./search.js";

const byId = (id) => document.getElementById(id);

// The records of the last successful listing, newest first, as received.
let historyItems = [];

/** Fetches the history and draws it. Never fails: a failed fetch leaves the list as it was. */
export async function loadHistory() {
  try {
    historyItems = await window.quillet.invoke("list_history");
  } catch (error) {
    console.error("list_history failed:", error);
    return;
  }
  renderHistory();
}

const holds = (text, filter) => text.toLowerCase().includes(filter);

// Whether "title content action" holds the filter. Contents can be long: rather than joining
// all three anew on every keystroke, the content is searched on its own and only its ends are
// joined with the title and the action, for filters that reach across a joining space.
function matchesFilter(item, filter) {
  const { title, content, action } = item;
  const reach = filter.length;
  if (content.length <= 2 * reach) return holds(title + " " + content + " " + action, filter);
  return (
    holds(content, filter) ||
    holds(title + " " + content.slice(0, reach), filter) ||
    holds(content.slice(-reach) + " " + action, filter)
  );
}

/** Draws the records through the filter field's text. Record texts only ever become DOM text. */
export function renderHistory() {
  const list = byId("historyList");
  const filter = byId("historySearch").value.trim().toLowerCase();
  const shown = filter === "" ? historyItems : historyItems.filter((item) => matchesFilter(item, filter));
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
    const meta = item.time + " · " + nameOf(item.action) + " · " + item.line_count + " " + lines;
    entries.append(entryButton(item, meta));
  }
  list.replaceChildren(entries);
}

function entryButton(item, meta) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "history-item";
  button.append(span("history-title", item.title || translate("unnamedText")), span("history-meta", meta));
  button.addEventListener("click", () => restore(item));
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
  heading.textContent = "暂无历史记录";
  const line = document.createElement("span");
  line.textContent = "粘贴、保存或复制文本后会显示在这里";
  block.append(heading, line);
  return block;
}

/** Puts a record's text back into the editor; stores nothing. */
function restore(item) {
  byId("editor").value = item.content;
  runSearch(false);
  updateStatusBar(translate("saved") + " · " + timeStamp());
}

export function initHistory() {
  byId("historySearch").addEventListener("input", renderHistory);
  byId("refreshHistoryBtn").addEventListener("click", loadHistory);
}
