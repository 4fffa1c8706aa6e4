// What a person hears from the real screen reader, Orca, while working with real keys: every
// status spoken once, the focus always on a control Orca can name, and nothing the page redraws
// pulling Orca away from where the person is.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";

import { freshHome, historyLine, startApp, stopOnFailure, waitFor } from "./harness.mjs";
import { fill, historyRecords, inPage } from "./page-tools.mjs";
import { Orca, startAccessibilityBus } from "./screen-reader.mjs";

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Oldest first, as the file holds them.
const history = [
  { time: "2025-01-05 14:00:00", action: "paste", title: "apples and pears", content: "apples and pears" },
  { time: "2025-01-05 14:05:00", action: "manual", title: "a newer note", content: "a newer note" },
];

function homeWithHistory() {
  const home = freshHome();
  const dataDir = `${home}/.local/share/local.quillet.desktop`;
  mkdirSync(dataDir, { recursive: true });
  writeFileSync(`${dataDir}/history.jsonl`, history.map((record) => historyLine(record) + "\n").join(""));
  return home;
}

const page = (app) =>
  app.driver.executeScript(`const editor = document.getElementById("editor");
    const focused = document.activeElement;
    const shown = { focused: focused.id || focused.tagName, text: editor.value, lang: document.documentElement.lang };
    const position = focused.getAttribute("aria-posinset");
    if (position !== null) shown.position = position === focused.getAttribute("aria-setsize") ? "last" : position;
    return shown;`);

/**
 * Puts the page in the state a row starts from: English, `text` in the editor, `find`, the
 * settings open or closed, the focus on `focus` or, given `entry`, on that entry of the history
 * list (-1 the last).
 */
async function prepare(app, { text = "", find = "", focus = "editor", settings = false, entry }) {
  await inPage(app, `await snapshots.flushAutosave();
    if (args[3]) controls.openSettings(); else controls.closeSettings();
    if (localStorage.getItem("quillet.language") !== null) {
      localStorage.removeItem("quillet.language");
      language.applyLanguage();
    }
    document.getElementById("editor").value = args[0];
    search.runSearch(false);`, text, find, focus, settings);
  await fill(app, "findInput", find);
  await app.driver.executeScript("document.getElementById(arguments[0]).focus()", focus);
  if (entry !== undefined) {
    await app.driver.executeScript("[...document.querySelectorAll('.history-item')].at(arguments[0]).focus()", entry);
  }
}

// Each row: where it starts, the keys pressed on the keyboard (a text is typed; `until` waits
// for Orca to say something before the next key), what Orca must say (each once) and must not
// say, and what the page must show afterwards.
const rows = [
  {
    name: "typing lands every key in the editor and the store, the pause is heard as saved, and the history list stays silent",
    start: { text: "" },
    keys: [{ type: "fox and hound" }],
    heard: ["Saved"],
    unheard: ["History", "List", "apples", "newer note", "Wrapping", "Editing"],
    page: { focused: "editor", text: "fox and hound" },
    stored: "fox and hound",
  },
  {
    name: "Ctrl+Enter is heard as copied",
    start: { text: "fox and hound" },
    keys: ["ctrl+Return"],
    heard: ["Copied"],
    unheard: ["History"],
    page: { focused: "editor", text: "fox and hound" },
  },
  {
    name: "Tab enters the history list on the newest entry",
    start: { text: "", focus: "historySearch" },
    keys: ["Tab"],
    heard: ["fox and hound"],
    unheard: ["newer note"],
    page: { focused: "BUTTON", text: "", position: "1" },
  },
  {
    name: "an arrow in the history list is heard with the position moved to",
    start: { text: "", entry: 0 },
    keys: ["Down"],
    heard: ["2 of "],
    unheard: ["1 of "],
    page: { focused: "BUTTON", text: "", position: "2" },
  },
  {
    name: "an arrow past the first entry is heard as its position",
    start: { text: "", entry: 0 },
    keys: ["Up"],
    heard: ["1 of "],
    page: { focused: "BUTTON", text: "", position: "1" },
  },
  {
    name: "an arrow past the last entry is heard as its position",
    start: { text: "", entry: -1 },
    keys: ["Down"],
    heard: [" of "],
    page: { focused: "BUTTON", text: "", position: "last" },
  },
  {
    name: "Enter in the find field is heard as the match it moved to",
    start: { text: "one two one", find: "one", focus: "findInput" },
    keys: ["Return"],
    heard: ["2/2 matches"],
    page: { focused: "findInput", text: "one two one" },
  },
  {
    name: "Clear is heard as cleared",
    start: { text: "some text", focus: "clearBtn" },
    keys: ["space"],
    heard: ["Cleared"],
    page: { focused: "clearBtn", text: "" },
  },
  {
    name: "Tab from the last control wraps to the first, and Shift+Tab back",
    start: { text: "", focus: "clearBtn" },
    keys: ["Tab", { until: "Pin" }, "shift+Tab"],
    heard: ["Pin", "Clear"],
    unheard: ["grayed"],
    page: { focused: "clearBtn", text: "" },
  },
  {
    // Orca drops the focus event of the object its last caret move was in: the typing before
    // the Tab makes that the editor.
    name: "Shift+Tab back into the editor after typing in it is heard as Text, and the next key lands in it",
    start: { text: "" },
    keys: [{ type: "a" }, "Tab", { until: "Paste" }, "shift+Tab", { until: "Text" }, { type: "d" }],
    heard: ["Paste", "Text"],
    unheard: ["No more", "Wrapping"],
    page: { focused: "editor", text: "ad" },
  },
  {
    name: "the autostart switch is heard checked with its status, and keeps the focus",
    start: { settings: true, focus: "autostartInput" },
    keys: ["space"],
    heard: ["checked", "Launch at startup enabled"],
    page: { focused: "autostartInput", text: "" },
  },
  {
    name: "an arrow in the language list changes no text until the list is left",
    start: { settings: true, focus: "languageSelect" },
    keys: ["Down"],
    heard: [],
    page: { focused: "languageSelect", text: "" },
  },
  {
    name: "leaving the language list applies the language chosen in it",
    start: { settings: true, focus: "languageSelect" },
    keys: ["Down", "Tab"],
    heard: [],
    page: { focused: "darkModeInput", text: "", lang: "zh-CN" },
  },
  {
    name: "a history search that leaves no entry is heard once",
    start: { text: "", focus: "historySearch" },
    keys: [{ type: "zzz" }],
    heard: ["No matching entries"],
    page: { focused: "historySearch", text: "" },
  },
];

async function press(app, orca, mark, keys) {
  for (const key of keys) {
    if (typeof key === "string") await app.x("xdotool", "key", "--clearmodifiers", key);
    else if (key.type) await app.x("xdotool", "type", "--delay", "120", key.type);
    else await waitFor(() => orca.utterances().slice(mark).some((line) => line.includes(key.until)), { what: `Orca to say ${key.until}` }).catch(() => {});
    await sleep(150);
  }
}

/** What Orca said since `mark`, once each wanted text was heard or after a while without it. */
async function heardSince(orca, mark, wanted) {
  const said = () => orca.utterances().slice(mark);
  await waitFor(() => wanted.every((text) => said().some((line) => line.includes(text))), {
    timeoutMs: 8000,
    what: `Orca to say ${JSON.stringify(wanted)}`,
  }).catch(() => {});
  // What must not be heard may come a little later.
  await sleep(1500);
  return said();
}

describe("with the screen reader Orca", () => {
  let bus;
  let app;
  let orca;
  before(async () => {
    // As a person has it: the screen reader runs before the program starts.
    bus = await startAccessibilityBus();
    orca = await stopOnFailure(() => Orca.start(), () => bus.stop());
    app = await stopOnFailure(() => startApp({ home: homeWithHistory(), env: { LANGUAGE: "en" } }), async () => {
      await orca.stop();
      await bus.stop();
    });
    await stopOnFailure(async () => {
      await waitFor(() => app.driver.executeScript("return document.querySelectorAll('.history-item').length === 2"), {
        what: "the two entries of the history",
      });
      await app.x("xdotool", "windowactivate", "--sync", await app.windowId());
    }, async () => {
      await app.stop();
      await orca.stop();
      await bus.stop();
    });
  });
  after(async () => {
    await orca?.stop();
    await app?.stop();
    await bus?.stop();
  });

  for (const row of rows) {
    test(row.name, async () => {
      await prepare(app, row.start);
      await sleep(1000);
      const mark = orca.utterances().length;
      await press(app, orca, mark, row.keys);
      // The stored line is waited for, and compared below with what was typed.
      if (row.stored) await waitFor(() => historyRecords(app).at(-1)?.content === row.stored).catch(() => {});
      const said = await heardSince(orca, mark, row.heard);
      console.log(`${row.name}: Orca said ${JSON.stringify(said)}`);
      const times = (text) => said.filter((line) => line.includes(text)).length;
      assert.deepEqual(
        {
          heard: row.heard.map((text) => [text, times(text)]),
          unheard: (row.unheard ?? []).filter((text) => times(text) > 0),
          page: await page(app),
          stored: row.stored && historyRecords(app).at(-1)?.content,
        },
        { heard: row.heard.map((text) => [text, 1]), unheard: [], page: { lang: "en", ...row.page }, stored: row.stored },
        `Orca said ${JSON.stringify(said)}`,
      );
    });
  }
});
