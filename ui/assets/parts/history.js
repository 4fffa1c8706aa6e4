// The history pane: the stored snapshots as the native side lists them, filtered by the typed
// text; a click on one hands its record to whoever the page named at start.
import { filterHistory } from "../logic/history-filter.js";
import { whenKeysPause } from "../logic/key-pause.js";
import { rovingTarget } from "../logic/roving.js";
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
// The filter text the pane was last drawn through.
let drawnFilter = "";
let onPick = () => {};
// The list is one stop of the Tab key: only the entry of this record takes the focus from
// Tab; the arrow keys, Home and End move it. The record an entry shows, for each entry.
let tabStopRecord = null;
const recordOf = new WeakMap();

/**
 * Brings the pane up to date with the history file: only the records appended since the last
 * listing are fetched and drawn, unless the file changed otherwise. Never fails: a failed
 * fetch leaves the list as it was.
 */
export function loadHistory() {
  return afterEarlierFetches(fetchHistory);
}

// A person asking for a refresh gets the file as it is now, also where it changed in a way
// the mark does not see (an edit far from its end that keeps its size).
function reloadHistory() {
  return afterEarlierFetches(() => {
    historyMark = "";
    return fetchHistory();
  });
}

// Each fetch brings the pane up to date from where the one before it left it.
function afterEarlierFetches(step) {
  fetching = fetching.then(step);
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
    renderHistory();
  } else if (update.items.length > 0) {
    const listed = update.items.concat(historyItems);
    historyItems = listed.slice(0, update.limit);
    drawNewest(update.items, listed.slice(update.limit));
  }
}

/** The newest record listed, or undefined when none is. */
export const newestRecord = () => historyItems[0];

/** Draws the records through the filter field's text. Record texts only ever become DOM text. */
export function renderHistory() {
  const list = byId("historyList");
  const hadFocus = list.contains(document.activeElement);
  drawnFilter = byId("historySearch").value;
  const shown = filterHistory(historyItems, drawnFilter, actionLabel);
  list.replaceChildren(shown.length === 0 ? emptyBlock(historyItems.length === 0) : entriesFor(shown));
  countEntries(hadFocus);
  tellWhenNoneMatch(shown.length === 0 && historyItems.length > 0);
}

// A filter that leaves no entry is told once, when it comes to that, not on every key after.
let toldNoMatch = false;

function tellWhenNoneMatch(noneMatch) {
  if (noneMatch && !toldNoMatch) native.announce(translate("historyNoMatch"));
  toldNoMatch = noneMatch;
}

// Puts the entries of the records `added` on top and takes off those of the records `dropped`
// from the end of the listing; the entries in between stay as they are drawn, which with a
// long history costs a fraction of drawing them all again.
function drawNewest(added, dropped) {
  const list = byId("historyList");
  const filter = byId("historySearch").value;
  const shownAdded = filterHistory(added, filter, actionLabel);
  const shownDropped = filterHistory(dropped, filter, actionLabel).length;
  const drawn = list.querySelectorAll(".history-item").length;
  if (filter !== drawnFilter || drawn === 0 || shownDropped >= drawn) {
    renderHistory();
    return;
  }
  const hadFocus = list.contains(document.activeElement);
  for (let i = 0; i < shownDropped; i++) list.lastElementChild.remove();
  list.prepend(entriesFor(shownAdded));
  countEntries(hadFocus);
}

const entriesOf = (list) => list.querySelectorAll(".history-item");

// Numbers the drawn entries for a screen reader ("3 of 30") and places the list's one tab
// stop. Orca reads no set position unless its user asked for it, so where the shell tells Orca
// (WebKitGTK) the position is also part of each entry's name; Windows' screen readers read the
// set position and would say it twice. The name is the entry's own, its parts hidden from the
// screen reader: Orca (WebKitGTK) drops the focus of an entry that has parts of its own, which
// left every arrow in the list unheard. While the focus is in the list it stays on the entry it is on, which keeps the stop;
// otherwise Tab enters the list on the newest entry. Nothing of a redraw may mark an entry
// selected: the engine reports that as a selection the screen reader follows, away from where
// the person is working.
function countEntries(hadFocus) {
  const list = byId("historyList");
  const entries = entriesOf(list);
  if (entries.length === 0) list.removeAttribute("role");
  else list.setAttribute("role", "listbox");
  let stop = entries[0];
  const named = native.tellsScreenReader();
  entries.forEach((entry, index) => {
    number(entry, index + 1, entries.length, named);
    if (hadFocus && recordOf.get(entry) === tabStopRecord) stop = entry;
  });
  if (stop === undefined) return;
  placeTabStop(stop);
  if (hadFocus) stop.focus();
}

function number(entry, position, count, named) {
  entry.setAttribute("aria-posinset", position);
  entry.setAttribute("aria-setsize", count);
  const shown = [...entry.children].map((part) => part.textContent);
  entry.setAttribute("aria-label", (named ? [...shown, positionOf(entry)] : shown).join(" "));
}

function placeTabStop(entry) {
  for (const old of byId("historyList").querySelectorAll('.history-item[tabindex="0"]')) old.tabIndex = -1;
  entry.tabIndex = 0;
  tabStopRecord = recordOf.get(entry);
}

// A move the person makes: the entry moved to is the selected one, and the only one.
function moveTabStop(entry) {
  for (const old of byId("historyList").querySelectorAll('.history-item[aria-selected="true"]')) {
    old.setAttribute("aria-selected", "false");
  }
  placeTabStop(entry);
  entry.setAttribute("aria-selected", "true");
}

const positionOf = (entry) =>
  translate("historyPosition", { position: entry.getAttribute("aria-posinset"), count: entry.getAttribute("aria-setsize") });

// An arrow past either end moves nothing, so the screen reader would say nothing: the position
// is told instead, which says that this is the end.
function moveWithinList(event) {
  const entries = [...entriesOf(byId("historyList"))];
  const from = entries.indexOf(event.target);
  const to = rovingTarget(event.key, from, entries.length);
  if (to === null || event.altKey || event.ctrlKey || event.metaKey) return;
  event.preventDefault();
  if (to === from) {
    native.announce(positionOf(entries[to]));
    return;
  }
  const entry = drawnAnew(entries[to], entries.length);
  moveTabStop(entry);
  entry.focus();
}

// Orca keeps an entry's name as it first read it and the engine tells no change of it, so the
// entry moved to is drawn anew: its position is read as it is now.
function drawnAnew(entry, count) {
  const item = recordOf.get(entry);
  const fresh = entryButton(item, whatAndLines(item, actionLabel(item.action), translate("lines")));
  number(fresh, Number(entry.getAttribute("aria-posinset")), count, native.tellsScreenReader());
  entry.replaceWith(fresh);
  return fresh;
}

const whatAndLines = (item, actionName, lines) => actionName + " · " + item.line_count + " " + lines;

function entriesFor(items) {
  const lines = translate("lines");
  const actionNames = new Map();
  const nameOf = (code) => {
    if (!actionNames.has(code)) actionNames.set(code, actionLabel(code));
    return actionNames.get(code);
  };
  const entries = document.createDocumentFragment();
  for (const item of items) {
    entries.append(entryButton(item, whatAndLines(item, nameOf(item.action), lines)));
  }
  return entries;
}

// The meta line reads "time · action · lines"; the style sheet shows the time and the rest on
// two lines of their own and hides the separator between them.
function entryButton(item, whatAndLines) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "history-item";
  button.setAttribute("role", "option");
  button.tabIndex = -1;
  recordOf.set(button, item);
  const meta = span("history-meta", "");
  // The spaces between the parts are no boxes of the grids they lie in, so they change nothing
  // shown; they keep the words of the parts apart in the text the entry shows, which its name
  // must contain as it is shown (the separator is not shown when the parts stand on lines of
  // their own).
  meta.append(span("history-time", item.time), " ", span("history-meta-separator", "· "), span("history-what", whatAndLines));
  button.append(span("history-title", item.title || translate("unnamedText")), " ", meta);
  for (const part of button.children) part.setAttribute("aria-hidden", "true");
  button.addEventListener("click", () => {
    moveTabStop(button);
    onPick(item);
  });
  return button;
}

function span(className, text) {
  const element = document.createElement("span");
  element.className = className;
  element.textContent = text;
  return element;
}

// An empty history says where entries come from; a filter that matches none says just that.
function emptyBlock(noHistory) {
  const block = document.createElement("div");
  block.className = "history-empty";
  const heading = document.createElement("strong");
  heading.textContent = translate(noHistory ? "historyEmpty" : "historyNoMatch");
  block.append(heading);
  if (noHistory) {
    const line = document.createElement("p");
    line.textContent = translate("historyEmptyHelp");
    block.append(line);
  }
  return block;
}

/** Wires the filter and refresh controls; `pick` receives the record of a clicked entry. */
export function initHistory(pick) {
  onPick = pick;
  // Drawing the list again for every key typed in the filter would hold up the next key.
  on("historySearch", "input", whenKeysPause(renderHistory));
  on("refreshHistoryBtn", "click", reloadHistory);
  on("historyList", "keydown", moveWithinList);
  onLanguageApplied(renderHistory);
}
