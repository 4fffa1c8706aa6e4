// Typing as a person types, with real keys and clicks on the desktop: every key lands where it
// was typed, nothing typed is lost when the page replaces the text, and the editor's own undo.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { after, before, beforeEach, describe, test } from "node:test";

import { By, Key } from "selenium-webdriver";

import { waitFor } from "./harness.mjs";
import {
  blankPage, engines, fill, historyRecords, inPage, screenCentre, setText, shown, startInEnglish, timed, waitForRecords,
} from "./page-tools.mjs";

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const element = (app, id) => app.driver.findElement(By.id(id));
const click = async (app, id) => (await element(app, id)).click();
const AUTOSAVE_MS = 1800;

/** One chord such as "ctrl+shift+z" as the browser's input events, as WebDriver presses keys. */
function chord(actions, name) {
  const parts = name.split("+");
  const modifiers = parts.slice(0, -1).map((part) => ({ ctrl: Key.CONTROL, shift: Key.SHIFT })[part]);
  const key = { End: Key.END }[parts.at(-1)] ?? parts.at(-1);
  for (const modifier of modifiers) actions = actions.keyDown(modifier);
  actions = actions.sendKeys(key);
  for (const modifier of modifiers.reverse()) actions = actions.keyUp(modifier);
  return actions;
}

/** `text` typed key by key, `delayMs` apart, as WebDriver presses keys. */
function typed(actions, text, delayMs) {
  for (const character of text) actions = actions.sendKeys(character).pause(delayMs);
  return actions;
}

/**
 * How a person's keys and clicks reach the page in each engine: on the X desktop for the real
 * program, and as the browser's own input events in Chromium, where no desktop shows the page.
 */
const hands = {
  webkit: {
    ready: async (app) => app.x("xdotool", "windowactivate", "--sync", await app.windowId()),
    /** Keys pressed into whatever has the focus, as a person presses them. */
    keys: (app, ...names) => app.x("xdotool", "key", "--delay", "80", ...names),
    /** A click on the editor, Ctrl+End, then `text` typed there. */
    typeAtEnd: async (app, text) => {
      const [x, y] = await screenCentre(app, "editor");
      await app.x("xdotool", "mousemove", x, y, "click", "1");
      await app.x("xdotool", "key", "ctrl+End");
      await app.x("xdotool", "type", "--delay", "40", text);
    },
    /** `first` typed after a click on `from`, then at once a click on `to` and `then` typed there. */
    typeThenClick: async (app, { from, to, first, then, delay }) => {
      const [fromX, fromY] = await screenCentre(app, from);
      const [toX, toY] = await screenCentre(app, to);
      await app.x("xdotool", "mousemove", fromX, fromY, "click", "1");
      // The click follows the last key with no pause, as a quick hand does.
      await app.x(
        "sh", "-c", 'xdotool type --delay "$1" "$2" && xdotool mousemove "$3" "$4" click 1 && xdotool type --delay "$1" "$5"',
        "sh", String(delay), first, String(toX), String(toY), then,
      );
    },
  },
  chromium: {
    ready: async () => {},
    keys: async (app, ...names) => {
      for (const name of names) await chord(app.driver.actions(), name).pause(80).perform();
    },
    typeAtEnd: async (app, text) => {
      const editor = await element(app, "editor");
      await typed(chord(app.driver.actions().move({ origin: editor }).click(), "ctrl+End"), text, 40).perform();
    },
    typeThenClick: async (app, { from, to, first, then, delay }) => {
      const [start, end] = [await element(app, from), await element(app, to)];
      const actions = typed(app.driver.actions().move({ origin: start }).click(), first, delay);
      await typed(actions.move({ origin: end }).click(), then, delay).perform();
    },
  },
};

/** A click on the end of the editor's text, then `text` typed there by a person's hand. */
async function typeInEditor(app, text) {
  await hands[app.engine].typeAtEnd(app, text);
  // Keys queued in the program arrive after the hand is done; a busy machine takes its time.
  await waitFor(async () => (await shown(app)).text.endsWith(text), { timeoutMs: 30000, what: `${JSON.stringify(text)} typed` });
}

/** A click on the history entry titled `title`. */
async function restoreEntry(app, title) {
  const entry = await app.driver.executeScript(
    `return [...document.querySelectorAll("#historyList .history-item")]
       .find((entry) => entry.querySelector(".history-title").textContent === arguments[0]) ?? null`,
    title,
  );
  if (entry === null) {
    const titles = await app.driver.executeScript(`return [...document.querySelectorAll(".history-title")].map((e) => e.textContent)`);
    throw new Error(`no history entry titled ${title} among ${JSON.stringify(titles)}`);
  }
  await entry.click();
}

for (const engine of engines) {
  describe(`typing on the desktop (${engine})`, () => {
    let app;
    before(async () => {
      app = await startInEnglish(engine);
      await hands[engine].ready(app);
    });
    after(async () => {
      await app?.stop();
    });
    beforeEach(async () => {
      await blankPage(app);
    });

    test("keys typed fast and followed at once by a click on another field and more typing land where they were typed", async () => {
      const fields = ["editor", "findInput", "replaceInput", "historySearch"];
      const fieldValues = () =>
        app.driver.executeScript(`return arguments[0].map((id) => document.getElementById(id).value)`, fields);
      const cases = [
        { from: "editor", to: "findInput", first: "The quick brown fox jumps over the lazy dog", then: "dog", delay: 30 },
        { from: "findInput", to: "replaceInput", first: "alpha", then: "X", delay: 60 },
        { from: "replaceInput", to: "editor", first: "lazy cat", then: "Quick", delay: 30 },
        { from: "historySearch", to: "findInput", first: "quick brown", then: "fox", delay: 30 },
      ];
      for (const c of cases) {
        await blankPage(app);
        await hands[app.engine].typeThenClick(app, c);
        const expected = fields.map((id) => (id === c.from ? c.first : id === c.to ? c.then : ""));
        await waitFor(async () => (await fieldValues()).join("").length >= c.first.length + c.then.length, {
          timeoutMs: 30000,
          what: "every key typed",
        });
        assert.deepEqual(await fieldValues(), expected, `${c.from} then ${c.to}, ${c.delay} ms a key`);
        // The counts may lag behind fast keys, but never stay behind the last one.
        const counts = `Chars ${expected[0].length} · Lines ${expected[0] === "" ? 0 : 1}`;
        await waitFor(async () => (await shown(app)).stats === counts, { timeoutMs: 2000, what: counts });
      }
    });

    test("each action 0.5 s after typing stores the typed text once, and its status tells what was done", async () => {
      // Each case types its own text: an autosave of the text stored last would store nothing.
      const typed = (base) => ["autosave", `${base} fresh words fresh`];
      const cases = [
        { name: "paste", press: "pasteBtn", clipboard: "from the clipboard", stores: (base) => [typed(base), ["paste", "from the clipboard"]], status: timed("Pasted") },
        { name: "replace", press: "replaceBtn", find: "fresh", stores: (base) => [typed(base), ["replace", `${base} FRESH words fresh`]], status: timed("Saved") },
        { name: "replace all", press: "replaceAllBtn", find: "fresh", stores: (base) => [typed(base), ["replace_all", `${base} FRESH words FRESH`]], status: timed("Saved") },
        { name: "clear", press: "clearBtn", stores: (base) => [typed(base)], status: /^Cleared$/ },
        { name: "restore", restore: "from the clipboard", stores: (base) => [typed(base)], status: timed("Restored") },
        // The text these store is the typed one: the autosave after them would only repeat it.
        { name: "copy", press: "copyBtn", stores: (base) => [["copy", typed(base)[1]]], status: timed("Copied") },
        { name: "save", press: "saveBtn", stores: (base) => [["manual", typed(base)[1]]], status: timed("Saved") },
      ];
      for (const c of cases) {
        const base = c.name.replace(" ", "-");
        const stores = c.stores(base);
        await blankPage(app);
        await setText(app, `${base} `);
        await fill(app, "findInput", c.find ?? "");
        await fill(app, "replaceInput", c.find ? "FRESH" : "");
        const copy = c.clipboard ? await app.copyInAnotherProgram(c.clipboard) : null;
        try {
          const before = historyRecords(app).length;
          await typeInEditor(app, "fresh words fresh");
          assert.equal((await shown(app)).text, `${base} fresh words fresh`, c.name);
          await sleep(500);
          if (c.restore) await restoreEntry(app, c.restore);
          else await click(app, c.press);
          await waitForRecords(app, before + stores.length);
          // Past the end of the autosave's pause after the typing: it stores nothing more.
          await sleep(AUTOSAVE_MS);
          const stored = historyRecords(app).slice(before).map((record) => [record.action, record.content]);
          assert.deepEqual(stored, stores, c.name);
          assert.match((await shown(app)).status, c.status, c.name);
        } finally {
          await copy?.stop();
        }
      }
    });

    test("Ctrl+V and the middle button put their text in place of the selection as one undo step, saying when it takes a while", async () => {
      const long = "long line\r\n".repeat(20000);
      // Windows has no selection that the middle button pastes.
      const cases = [
        { way: "Ctrl+V", engines, before: "one two three", select: [4, 7], text: "TWO", after: "one TWO three", caret: 7 },
        { way: "Ctrl+V of 200 KB", engines, before: "ab", select: [1, 1], text: long, after: `a${long.replaceAll("\r\n", "\n")}b`, caret: 200001, busy: true },
        { way: "middle button", engines: ["webkit"], selection: "primary", before: "", select: [0, 0], text: "from the selection", after: "from the selection", caret: 18 },
        { way: "middle button of 200 KB", engines: ["webkit"], selection: "primary", before: "", select: [0, 0], text: long, after: long.replaceAll("\r\n", "\n"), caret: 200000, busy: true },
      ];
      for (const c of cases.filter((row) => row.engines.includes(engine))) {
        await blankPage(app);
        await setText(app, c.before);
        await inPage(
          app,
          `const editor = document.getElementById("editor");
           editor.focus();
           editor.setSelectionRange(...args[0]);
           window.__statuses = [];
           new MutationObserver(() => window.__statuses.push(document.getElementById("saveState").textContent))
             .observe(document.getElementById("saveState"), { childList: true, characterData: true, subtree: true });`,
          c.select,
        );
        const owner = await app.copyInAnotherProgram(c.text, undefined, c.selection);
        try {
          if (c.selection) {
            const [x, y] = await screenCentre(app, "editor");
            await app.x("xdotool", "mousemove", x, y, "click", "2");
          } else {
            await hands[app.engine].keys(app, "ctrl+v");
          }
          await waitFor(async () => (await shown(app)).text === c.after, { timeoutMs: 30000, what: `${c.way} done` });
        } finally {
          await owner.stop();
        }
        assert.deepEqual((await shown(app)).selection, [c.caret, c.caret], c.way);
        const statuses = await app.driver.executeScript("return window.__statuses");
        assert.equal(statuses.includes("Pasting…"), Boolean(c.busy), `${c.way}: ${statuses.join(" | ")}`);
        await hands[app.engine].keys(app, "ctrl+z");
        await waitFor(async () => (await shown(app)).text === c.before, { timeoutMs: 30000, what: `${c.way} undone` });
      }
    });

    test("Ctrl+Z undoes and Ctrl+Shift+Z and Ctrl+Y redo typing and each change of the whole text", async () => {
      const state = async () => {
        const now = await shown(app);
        return [now.text, now.selection, now.stats, now.matches];
      };
      // Presses `key` and waits until the editor shows `text`; answers what the page shows then.
      const pressFor = async (key, text) => {
        await hands[app.engine].keys(app, key);
        await waitFor(async () => (await shown(app)).text === text, { timeoutMs: 30000, what: `${JSON.stringify(text)} after ${key}` });
        return state();
      };

      await typeInEditor(app, "one two");
      assert.deepEqual(await pressFor("ctrl+z", "one "), ["one ", [4, 4], "Chars 4 · Lines 1", "No search"]);
      assert.deepEqual(await pressFor("ctrl+z", ""), ["", [0, 0], "Chars 0 · Lines 0", "No search"]);
      assert.deepEqual(await pressFor("ctrl+shift+z", "one "), ["one ", [4, 4], "Chars 4 · Lines 1", "No search"]);
      assert.deepEqual(await pressFor("ctrl+y", "one two"), ["one two", [7, 7], "Chars 7 · Lines 1", "No search"]);

      // Each change of the whole text is one step, with the matches and counts following it.
      const copy = await app.copyInAnotherProgram("two and two");
      try {
        await click(app, "pasteBtn");
        await waitFor(async () => timed("Pasted").test((await shown(app)).status), { what: "the paste" });
      } finally {
        await copy.stop();
      }
      await fill(app, "findInput", "two");
      await fill(app, "replaceInput", "2");
      const changes = [
        { press: "replaceBtn", before: "two and two", after: "2 and two" },
        { press: "replaceAllBtn", before: "2 and two", after: "2 and 2" },
        { press: "clearBtn", before: "2 and 2", after: "" },
      ];
      for (const change of changes) {
        await click(app, change.press);
        await waitFor(async () => (await shown(app)).text === change.after, { what: change.press });
        const done = await state();
        const undone = await pressFor("ctrl+z", change.before);
        assert.equal(undone[2], `Chars ${change.before.length} · Lines 1`, change.press);
        assert.deepEqual(await pressFor("ctrl+y", change.after), done, change.press);
      }
      // Back through every step to the typed text, with the caret where it was.
      for (const text of ["2 and 2", "2 and two", "two and two"]) await pressFor("ctrl+z", text);
      assert.deepEqual(await pressFor("ctrl+z", "one two"), ["one two", [7, 7], "Chars 7 · Lines 1", "1/1 matches"]);

      await restoreEntry(app, "two and two");
      await waitFor(async () => (await shown(app)).text === "two and two", { what: "the restore" });
      await pressFor("ctrl+z", "one two");
      await pressFor("ctrl+shift+z", "two and two");

      // An undo is an edit like any other: it is stored after the autosave's pause (here, after
      // a text stored last that differs from it).
      await typeInEditor(app, "!!");
      await waitFor(() => historyRecords(app).at(-1)?.content === "two and two!!", { what: "the typed text stored" });
      const before = historyRecords(app).length;
      await pressFor("ctrl+z", "two and two");
      assert.equal((await shown(app)).status, "Editing");
      await waitFor(
        () => historyRecords(app).slice(before).some((record) => record.action === "autosave" && record.content === "two and two"),
        { what: "the undone text stored" },
      );
    });
  });
}

for (const engine of engines) {
  describe(`actions whose text is not kept (${engine})`, () => {
    test("a paste or a copy whose snapshot fails shows the failure; a clipboard holding only an image shows that it could not be read", async () => {
      const app = await startInEnglish(engine);
      try {
        // A folder where the history file belongs makes every store fail.
        mkdirSync(app.historyFile, { recursive: true });
        const copy = await app.copyInAnotherProgram("pasted but not kept");
        try {
          await click(app, "pasteBtn");
          await waitFor(async () => (await shown(app)).text === "pasted but not kept", { what: "the paste" });
          await sleep(500);
          assert.equal((await shown(app)).status, "Save failed");
        } finally {
          await copy.stop();
        }
        await setText(app, "copied but not kept");
        await click(app, "copyBtn");
        await waitFor(async () => (await app.clipboardText()) === "copied but not kept", { what: "the copy" });
        await sleep(500);
        assert.equal((await shown(app)).status, "Save failed");

        const image = await app.copyInAnotherProgram("\x89PNG\r\n\x1a\n", "image/png");
        try {
          await setText(app, "stays");
          await click(app, "pasteBtn");
          await waitFor(async () => (await shown(app)).status === "Could not read clipboard", { what: "the read failure" });
          assert.equal((await shown(app)).text, "stays");
        } finally {
          await image.stop();
        }
      } finally {
        await app.stop();
      }
    });
  });
}
