// The page's work in the real program: find and replace, the editor's actions with the
// autosave and the system clipboard, and the history pane.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { after, before, beforeEach, describe, test } from "node:test";

import { By } from "selenium-webdriver";

import { copyInAnotherProgram, historyLine, stopOnFailure, waitFor } from "./harness.mjs";
import {
  blankPage, engines, fill, filterHistoryBy, historyRecords, inPage, reloadWith, setText, shown, startIn, startInEnglish,
  timed, waitForRecords,
} from "./page-tools.mjs";

const element = (app, id) => app.driver.findElement(By.id(id));
const click = async (app, id) => (await element(app, id)).click();

/** Records every text the status line shows from now on; read them with `statusTrail`. */
const followStatus = (app) =>
  app.driver.executeScript(`window.__statusTrail = [];
    window.__statusObserver?.disconnect();
    const line = document.getElementById("saveState");
    window.__statusObserver = new MutationObserver(() => window.__statusTrail.push(line.textContent));
    window.__statusObserver.observe(line, { childList: true, characterData: true, subtree: true });`);
const statusTrail = (app) => app.driver.executeScript("return window.__statusTrail");

/** Replaces the autosave's clock by one that only records; `fire` runs what is pending. */
async function holdAutosaveClock(app) {
  await inPage(
    app,
    `const { timer } = snapshots;
     window.__clock = { started: [], cancelled: 0, pending: new Map(), next: 1, real: { ...timer } };
     timer.start = (run, delayMs) => {
       const id = window.__clock.next++;
       window.__clock.started.push(delayMs);
       window.__clock.pending.set(id, run);
       return id;
     };
     timer.cancel = (id) => { window.__clock.cancelled += 1; window.__clock.pending.delete(id); };`,
  );
  return {
    state: () =>
      app.driver.executeScript(
        "return { started: window.__clock.started, cancelled: window.__clock.cancelled, pending: window.__clock.pending.size };",
      ),
    fire: () =>
      app.driver.executeScript(
        "const runs = [...window.__clock.pending.values()]; window.__clock.pending.clear(); runs.forEach((run) => run());",
      ),
    release: () => inPage(app, `Object.assign(snapshots.timer, window.__clock.real);`),
  };
}

for (const engine of engines) {
  describe(`find and replace (${engine})`, () => {
    let app;
    before(async () => {
      app = await startInEnglish(engine);
      // Typing here must not leave autosaves that change the status line of a later test.
      await stopOnFailure(() => holdAutosaveClock(app), () => app.stop());
    });
    after(async () => {
      await app?.stop();
    });
    beforeEach(async () => {
      await blankPage(app);
    });

    test("typing in the find field selects the match its label names, keeps the keys in the field, and Next goes on", async () => {
      await setText(app, "abc ABC ab");
      await app.driver.executeScript("document.getElementById('editor').setSelectionRange(1, 1)");
      const find = await element(app, "findInput");
      const seen = [];
      for (const key of ["a", "b", "c"]) {
        await find.sendKeys(key);
        const now = await shown(app);
        seen.push([now.matches, now.selection, now.focused]);
      }
      assert.deepEqual(seen, [
        ["1/3 matches", [0, 1], "findInput"],
        ["1/3 matches", [0, 2], "findInput"],
        ["1/2 matches", [0, 3], "findInput"],
      ]);
      assert.equal(await find.getAttribute("value"), "abc");
      assert.equal((await shown(app)).text, "abc ABC ab");
      await click(app, "nextBtn");
      const next = await shown(app);
      assert.deepEqual([next.matches, next.selection], ["2/2 matches", [4, 7]]);
    });

    test("the match selected while the find field has the focus shows in the editor, in both looks", async () => {
      const marked = {};
      try {
        for (const dark of [false, true]) {
          await app.driver.executeScript("document.body.classList.toggle('dark', arguments[0])", dark);
          await setText(app, "first line\nthe word to find is here\nlast line");
          await fill(app, "findInput", "");
          const find = await element(app, "findInput");
          await find.click();
          const look = dark ? "dark" : "light";
          const before = await markedPixels(app, `find-typed-${look}-before`);
          await find.sendKeys("word to find");
          await waitFor(async () => (await shown(app)).matches === "1/1 matches", { what: "the match" });
          await new Promise((done) => setTimeout(done, 300));
          marked[look] = { before, after: await markedPixels(app, `find-typed-${look}`), focused: (await shown(app)).focused };
        }
      } finally {
        await app.driver.executeScript("document.body.classList.remove('dark')");
      }
      for (const [look, { before, after, focused }] of Object.entries(marked)) {
        assert.equal(focused, "findInput", look);
        // Twelve characters of 14px monospace on a 21.7px line: well over a thousand pixels.
        assert.ok(before < 100 && after > 1000, `${look}: ${before} marked pixels before, ${after} after`);
      }
    });

    test("typing in the editor keeps the count current and the typed text where it was typed", async () => {
      await fill(app, "findInput", "ab");
      const editor = await element(app, "editor");
      // While keys come in, the label follows a moment later.
      const labelled = (label) => waitFor(async () => (await shown(app)).matches === label, { timeoutMs: 2000, what: label });
      await editor.sendKeys("ab a");
      await labelled("1/1 matches");
      await editor.sendKeys("b");
      await labelled("1/2 matches");
      const after = await shown(app);
      assert.equal(after.text, "ab ab");
      assert.deepEqual(after.selection, [5, 5]);
    });

    test("steps through the matches with wrap-around at both ends", async () => {
      await setText(app, "a a a a a");
      await fill(app, "findInput", "a");
      const steps = [
        { button: "nextBtn", times: 4, label: "5/5 matches", selection: [8, 9] },
        { button: "nextBtn", times: 1, label: "1/5 matches", selection: [0, 1] },
        { button: "prevBtn", times: 1, label: "5/5 matches", selection: [8, 9] },
        { button: "prevBtn", times: 2, label: "3/5 matches", selection: [4, 5] },
      ];
      for (const s of steps) {
        for (let i = 0; i < s.times; i++) await click(app, s.button);
        const now = await shown(app);
        assert.equal(now.matches, s.label, `${s.button} x${s.times}`);
        assert.deepEqual(now.selection, s.selection, `${s.button} x${s.times}`);
        assert.equal(now.focused, "editor");
      }
    });

    test("stepping without a match searches again and stays at no match", async () => {
      await setText(app, "abc");
      await fill(app, "findInput", "x");
      await click(app, "nextBtn");
      assert.equal((await shown(app)).matches, "0 matches");
      await fill(app, "findInput", "");
      await click(app, "prevBtn");
      assert.equal((await shown(app)).matches, "No search");
    });

    test("replaces the current match or every match, literally, and selects what follows", async () => {
      const cases = [
        {
          name: "empty replace deletes the match",
          text: "one two one", find: "one", replace: "", button: "replaceBtn",
          expect: " two one", selection: [5, 8], matches: "1/1 matches",
        },
        {
          name: "a by aa keeps the index on the inserted text",
          text: "a b a", find: "a", replace: "aa", button: "replaceBtn",
          expect: "aa b a", selection: [0, 1], matches: "1/3 matches",
        },
        {
          name: "after the last match the new last is current",
          text: "x1 x2", find: "x", replace: "y", steps: 1, button: "replaceBtn",
          expect: "x1 y2", selection: [0, 1], matches: "1/1 matches",
        },
        {
          name: "replace after İ hits the selected match",
          text: "İab ab", find: "AB", replace: "-", button: "replaceBtn",
          expect: "İ- ab", selection: [3, 5], matches: "1/1 matches",
        },
        {
          name: "full stop is no pattern",
          text: "a.b.c", find: ".", replace: ",", button: "replaceAllBtn",
          expect: "a,b,c", matches: "0 matches", replaced: 2,
        },
        {
          name: "$& goes in as typed",
          text: "a-A", find: "a", replace: "$&", button: "replaceAllBtn",
          expect: "$&-$&", matches: "0 matches", replaced: 2,
        },
        {
          name: "case box checked",
          text: "aA", find: "a", replace: "b", sensitive: true, button: "replaceAllBtn",
          expect: "bA", matches: "0 matches", replaced: 1,
        },
        {
          name: "every match after İ",
          text: "İx xİX", find: "x", replace: "y", button: "replaceAllBtn",
          expect: "İy yİy", matches: "0 matches", replaced: 3,
        },
      ];
      for (const c of cases) {
        await blankPage(app);
        await setText(app, c.text);
        if (c.sensitive) await click(app, "caseInput");
        await fill(app, "findInput", c.find);
        await fill(app, "replaceInput", c.replace);
        for (let i = 0; i < (c.steps ?? 0); i++) await click(app, "nextBtn");
        await followStatus(app);
        const before = historyRecords(app).length;
        await click(app, c.button);
        const now = await shown(app);
        assert.equal(now.text, c.expect, c.name);
        assert.equal(now.matches, c.matches, c.name);
        if (c.selection) assert.deepEqual(now.selection, c.selection, c.name);
        // Replace all reports its count, then the stored snapshot.
        const trail = await waitFor(async () => {
          const t = await statusTrail(app);
          return t.some((text) => timed("Saved").test(text)) && t;
        }, { what: `the saved status (${c.name})` });
        if (c.replaced) assert.match(trail[0], timed(`Replaced ${c.replaced}`), c.name);
        const records = await waitForRecords(app, before + 1);
        const { action, find, replace, replace_count, content } = records.at(-1);
        assert.deepEqual(
          { action, find, replace, replace_count, content },
          {
            action: c.replaced ? "replace_all" : "replace",
            find: c.find,
            replace: c.replace,
            replace_count: c.replaced ?? 1,
            content: c.expect,
          },
          c.name,
        );
      }
    });

    test("with an empty find field or no occurrence, replacing changes nothing", async () => {
      for (const find of ["", "zzz"]) {
        await blankPage(app);
        await setText(app, "abc");
        await fill(app, "findInput", find);
        await fill(app, "replaceInput", "x");
        await app.driver.executeScript("document.getElementById('saveState').textContent = 'before'");
        await click(app, "replaceBtn");
        await click(app, "replaceAllBtn");
        const now = await shown(app);
        assert.equal(now.text, "abc", `find "${find}"`);
        assert.equal(now.status, "before", `find "${find}"`);
      }
    });

    test("the stats line counts UTF-16 code units and lines", async () => {
      const cases = [
        { text: "a\nb\n", stats: "Chars 4 · Lines 3" },
        { text: "", stats: "Chars 0 · Lines 0" },
        { text: "😀\n", stats: "Chars 3 · Lines 2" },
      ];
      for (const c of cases) {
        await setText(app, c.text);
        assert.equal((await shown(app)).stats, c.stats, JSON.stringify(c.text));
      }
    });
  });
}

for (const engine of engines) {
  describe(`editor actions and autosave (${engine})`, () => {
    let app;
    before(async () => {
      app = await startInEnglish(engine);
    });
    after(async () => {
      await app?.stop();
    });
    beforeEach(async () => {
      await blankPage(app);
    });

    test("a run of keystrokes stores one autosave snapshot after the pause, with no find texts", async () => {
      const clock = await holdAutosaveClock(app);
      try {
        const before = historyRecords(app).length;
        await fill(app, "findInput", "x");
        await fill(app, "replaceInput", "y");
        await (await element(app, "editor")).sendKeys("x", "y", "z");
        assert.deepEqual(await clock.state(), { started: [1800, 1800, 1800], cancelled: 2, pending: 1 });
        assert.equal((await shown(app)).status, "Editing");
        assert.equal(historyRecords(app).length, before);
        await clock.fire();
        const records = await waitForRecords(app, before + 1);
        const { action, content, find, replace, replace_count } = records.at(-1);
        assert.deepEqual({ action, content, find, replace, replace_count }, {
          action: "autosave", content: "xyz", find: "", replace: "", replace_count: 0,
        });
        await waitFor(async () => timed("Saved").test((await shown(app)).status), { what: "the saved status" });
      } finally {
        await clock.release();
      }
    });

    test("the autosave waits 1800 ms after the last keystroke on the real clock", async () => {
      const before = historyRecords(app).length;
      const editor = await element(app, "editor");
      // The wait is timed from the last keystroke as the page received it: on a busy machine
      // the driver may report the keystroke sent well after that.
      await app.driver.executeScript(`document.getElementById("editor").addEventListener("input", () => (window.__lastInput = Date.now()));`);
      await editor.sendKeys("a", "b");
      await editor.sendKeys("c");
      await waitForRecords(app, before + 1);
      const waited = Date.now() - (await app.driver.executeScript("return window.__lastInput"));
      assert.ok(waited >= 1700 && waited < 5000, `stored after ${waited} ms`);
      await new Promise((done) => setTimeout(done, 500));
      assert.equal(historyRecords(app).length, before + 1);
      assert.equal(historyRecords(app).at(-1).content, "abc");
    });

    test("Clear within the pause stores the typed text first, then shows the cleared status without a time", async () => {
      const clock = await holdAutosaveClock(app);
      try {
        const before = historyRecords(app).length;
        await (await element(app, "editor")).sendKeys("kept");
        await click(app, "clearBtn");
        await clock.fire();
        const now = await shown(app);
        assert.equal(now.text, "");
        assert.equal(now.stats, "Chars 0 · Lines 0");
        const records = await waitForRecords(app, before + 1);
        await new Promise((done) => setTimeout(done, 300));
        assert.equal((await shown(app)).status, "Cleared");
        assert.equal(historyRecords(app).length, before + 1);
        assert.deepEqual([records.at(-1).action, records.at(-1).content], ["autosave", "kept"]);
      } finally {
        await clock.release();
      }
    });

    test("Save stores a manual snapshot and lists it without a refresh; blank text is never stored", async () => {
      const before = historyRecords(app).length;
      await setText(app, "  \n\t ");
      await app.driver.executeScript("document.getElementById('saveState').textContent = 'before'");
      await click(app, "saveBtn");
      await new Promise((done) => setTimeout(done, 300));
      assert.equal(historyRecords(app).length, before);
      assert.equal((await shown(app)).status, "before");

      await setText(app, "kept by hand\nsecond line");
      await click(app, "saveBtn");
      const records = await waitForRecords(app, before + 1);
      assert.equal(records.at(-1).action, "manual");
      assert.equal(records.at(-1).content, "kept by hand\nsecond line");
      await waitFor(
        async () =>
          (await app.driver.executeScript("return document.querySelector('#historyList .history-title')?.textContent")) ===
          "kept by hand second line",
        { what: "the new record at the top of the list" },
      );
      assert.match((await shown(app)).status, timed("Saved"));
    });

    test("pastes the whole system clipboard, selects the first match and stores a paste snapshot", async () => {
      // xclip offers its text under UTF8_STRING alone unless told a MIME type, as terminals do.
      const cases = [
        { name: "UTF8_STRING only", target: undefined, text: "héllo wörld\nand wörld again" },
        { name: "UTF-8 text/plain", target: "text/plain;charset=utf-8", text: "tab\there, wörds: 世界" },
      ];
      for (const c of cases) {
        await blankPage(app);
        const before = historyRecords(app).length;
        await setText(app, "old text");
        await fill(app, "findInput", "wör");
        const copy = await app.copyInAnotherProgram(c.text, c.target);
        try {
          await click(app, "pasteBtn");
          await waitFor(async () => timed("Pasted").test((await shown(app)).status), { what: `pasted status (${c.name})` });
          const now = await shown(app);
          assert.equal(now.text, c.text, c.name);
          assert.deepEqual(now.selection, [c.text.indexOf("wör"), c.text.indexOf("wör") + 3], c.name);
          assert.equal(now.focused, "editor", c.name);
          const records = await waitForRecords(app, before + 1);
          assert.equal(records.at(-1).action, "paste", c.name);
          assert.equal(records.at(-1).content, c.text, c.name);
        } finally {
          await copy.stop();
        }
      }
    });

    test("pasting an empty clipboard changes nothing, not even the status line", async () => {
      const before = historyRecords(app).length;
      await setText(app, "stays");
      await app.driver.executeScript("document.getElementById('saveState').textContent = 'before'");
      const copy = await app.copyInAnotherProgram("", "text/plain");
      try {
        await click(app, "pasteBtn");
        await new Promise((done) => setTimeout(done, 500));
      } finally {
        await copy.stop();
      }
      const now = await shown(app);
      assert.equal(now.text, "stays");
      assert.equal(now.status, "before");
      assert.equal(historyRecords(app).length, before);
    });

    test("copies the whole text to the system clipboard; an empty editor copies empty text and stores nothing", async () => {
      const cases = [
        { text: "résumé ✓\nline two", stored: true },
        { text: "", stored: false },
      ];
      for (const c of cases) {
        const before = historyRecords(app).length;
        await setText(app, c.text);
        await app.driver.executeScript("document.getElementById('editor').setSelectionRange(0, 2)");
        await click(app, "copyBtn");
        await waitFor(async () => timed("Copied").test((await shown(app)).status), { what: "copied status" });
        assert.equal(await app.clipboardText(), c.text, JSON.stringify(c.text));
        const records = historyRecords(app);
        assert.equal(records.length, before + (c.stored ? 1 : 0), JSON.stringify(c.text));
        if (c.stored) assert.deepEqual([records.at(-1).action, records.at(-1).content], ["copy", c.text]);
      }
    });

    test("a text holding half of a surrogate pair is saved, with U+FFFD in its place", async () => {
      const before = historyRecords(app).length;
      // Chromedriver refuses a lone surrogate in a script's arguments, so the page makes the texts.
      await inPage(
        app,
        String.raw`const fill = (id, value) => {
           const field = document.getElementById(id);
           field.value = value;
           field.dispatchEvent(new Event("input", { bubbles: true }));
         };
         document.getElementById("editor").value = "half \uD83D here, \uDE00 there, whole \uD83D\uDE00";
         search.runSearch(false);
         fill("findInput", "\uD83D");
         fill("replaceInput", "[\uDE00]");`,
      );
      await click(app, "replaceAllBtn");
      // Nor can it bring back the editor's text: only the status is read.
      const status = () => app.driver.executeScript("return document.getElementById('saveState').textContent");
      await waitFor(async () => timed("Saved").test(await status()), { what: "the saved status" });
      const record = (await waitForRecords(app, before + 1)).at(-1);
      assert.deepEqual(
        [record.content, record.find, record.replace],
        ["half [\uFFFD] here, \uFFFD there, whole [\uFFFD]\uFFFD", "\uFFFD", "[\uFFFD]"],
      );
    });

    test("a failing store shows the page's own text, not the native error", async () => {
      // A folder where the history file belongs makes the append fail.
      const failing = await startInEnglish(engine);
      try {
        mkdirSync(failing.historyFile, { recursive: true });
        await setText(failing, "cannot be kept");
        await click(failing, "saveBtn");
        await waitFor(async () => (await shown(failing)).status === "Save failed", { what: "the failed status" });
        assert.equal(await failing.driver.executeScript("return document.getElementById('editor').value"), "cannot be kept");
      } finally {
        await failing.stop();
      }
    });
  });
}

test("a copy another program made stays its own, pasted or not, also after Quillet quits", async () => {
  for (const pasted of [true, false]) {
    const app = await startInEnglish();
    let copy;
    try {
      const text = `copied in a terminal (${pasted ? "pasted" : "not pasted"}) ✓`;
      copy = await copyInAnotherProgram(app.env, text);
      if (pasted) {
        await click(app, "pasteBtn");
        await waitFor(async () => timed("Pasted").test((await shown(app)).status), { what: "the pasted status" });
        assert.equal((await shown(app)).text, text);
      } else {
        // Long enough for a program watching the clipboard to have taken it over.
        await new Promise((done) => setTimeout(done, 1000));
      }
      assert.ok(copy.owns(), `xclip owns the clipboard while Quillet runs (${pasted ? "pasted" : "not pasted"})`);
      assert.equal(await app.stop(), 0);
      assert.ok(copy.owns(), `xclip owns the clipboard after Quillet quit (${pasted ? "pasted" : "not pasted"})`);
      assert.equal(await app.x("xclip", "-o", "-selection", "clipboard"), text);
    } finally {
      copy?.stop();
      await app.stop();
    }
  }
});

/**
 * How many pixels of the editor show the colour of a marked match: the selection colour of the
 * look in force, mixed as the style sheet mixes it.
 */
async function markedPixels(app, name) {
  const file = await app.screenshot(name);
  const { box, colour } = await app.driver.executeScript(`
    const editor = document.getElementById("editor").getBoundingClientRect();
    const probe = document.createElement("div");
    probe.style.background = "color-mix(in srgb, var(--focus) 30%, var(--panel-bg))";
    document.body.append(probe);
    const colour = getComputedStyle(probe).backgroundColor;
    probe.remove();
    return { box: [editor.left, editor.top, editor.width, editor.height].map(Math.round), colour };`);
  const at = await app.geometry();
  const [x, y, width, height] = [at.x + box[0], at.y + box[1], box[2], box[3]];
  const hex = toHex(colour);
  const count = await app.x("convert", file, "-crop", `${width}x${height}+${x}+${y}`, "+repage", "-fuzz", "3%",
    "-fill", "black", "+opaque", hex, "-fill", "white", "-opaque", hex, "-format", "%[fx:int(mean*w*h+0.5)]", "info:");
  return Number(count);
}

function toHex(colour) {
  const numbers = colour.match(/[\d.]+/g).map(Number);
  const srgb = colour.startsWith("color(");
  return "#" + numbers.slice(0, 3).map((n) => Math.round(srgb ? n * 255 : n).toString(16).padStart(2, "0")).join("");
}

for (const engine of engines) {
  describe(`history pane (${engine})`, () => {
    // Oldest first, as the file holds them; the pane lists them newest first.
    const records = [
      { time: "2025-01-05 14:05:01", action: "manual", title: "Alpha notes", content: "Alpha notes\nfirst AUTOSAVE mention" },
      { time: "2025-01-05 14:05:02", action: "autosave", title: "Beta", content: "Beta\nbeta text\nthird" },
      { time: "2025-01-05 14:05:03", action: "replace_all", title: "", content: "   " },
      { time: "2025-01-05 14:05:04", action: "paste", title: `<img src=x onerror="window.__xss=1"> "q" 'q' & co`, content: "markup" },
      { time: "2025-01-05 14:05:05", action: "copy", title: "自动 title", content: "自动 in content" },
    ];
    const titles = {
      alpha: "Alpha notes", beta: "Beta", blank: "Untitled text", markup: records[3].title, auto: "自动 title",
    };
    let app;
    before(async () => {
      app = await startIn(engine);
      await stopOnFailure(async () => {
        mkdirSync(app.dataDir, { recursive: true });
        writeFileSync(app.historyFile, records.map((r) => historyLine(r) + "\n").join(""));
        await reloadWith(app, { "quillet.language": "en" });
      }, () => app.stop());
    });
    after(async () => {
      await app?.stop();
    });

    const listed = () =>
      app.driver.executeScript(`const list = document.getElementById("historyList");
        return {
          titles: [...list.querySelectorAll(".history-item .history-title")].map((e) => e.textContent),
          metas: [...list.querySelectorAll(".history-item .history-meta")].map((e) => e.textContent),
          empty: list.querySelector(".history-empty")?.textContent ?? null,
          elements: list.querySelectorAll("img, script").length,
        };`);

    test("lists the records newest first, texts of records shown as text", async () => {
      const list = await waitFor(async () => {
        const l = await listed();
        return l.titles.length === records.length && l;
      }, { what: "the listed records" });
      assert.deepEqual(list.titles, [titles.auto, titles.markup, titles.blank, titles.beta, titles.alpha]);
      assert.deepEqual(list.metas, [
        "2025-01-05 14:05:05 · Copy · 1 Lines",
        "2025-01-05 14:05:04 · Paste · 1 Lines",
        "2025-01-05 14:05:03 · Replace all · 1 Lines",
        "2025-01-05 14:05:02 · Auto save · 3 Lines",
        "2025-01-05 14:05:01 · Manual save · 2 Lines",
      ]);
      assert.equal(list.elements, 0);
      assert.equal(await app.driver.executeScript("return window.__xss ?? null"), null);
    });

    test("filters by title, content, action code and the action's shown name, trimmed and in any case", async () => {
      const cases = [
        { filter: "", expect: [titles.auto, titles.markup, titles.blank, titles.beta, titles.alpha] },
        { filter: "   ", expect: [titles.auto, titles.markup, titles.blank, titles.beta, titles.alpha] },
        { filter: "AUTOSAVE", expect: [titles.beta, titles.alpha] },
        { filter: "  beta TEXT ", expect: [titles.beta] },
        { filter: "notes alpha", expect: [titles.alpha] },
        { filter: "Mention Manual", expect: [titles.alpha] },
        { filter: "replace_all", expect: [titles.blank] },
        { filter: "自动", expect: [titles.auto] },
        { filter: "auto save", expect: [titles.beta] },
        { filter: "REPLACE all", expect: [titles.blank] },
        { filter: "'q' &", expect: [titles.markup] },
        { filter: "nowhere", expect: [] },
      ];
      for (const c of cases) {
        await filterHistoryBy(app, c.filter);
        const list = await listed();
        assert.deepEqual(list.titles, c.expect, `filter "${c.filter}"`);
        assert.equal(list.empty, c.expect.length > 0 ? null : "No matching entries", `empty block for "${c.filter}"`);
      }
      await filterHistoryBy(app, "");
    });

    test("in another language the filter matches the names shown there, and says so when nothing matches", async () => {
      try {
        await reloadWith(app, { "quillet.language": "zh-CN" });
        const cases = [
          { filter: "全部替换", expect: ["未命名文本"], empty: null },
          { filter: "自动保存", expect: [titles.beta], empty: null },
          { filter: "Replace all", expect: [], empty: "没有匹配的记录" },
        ];
        for (const c of cases) {
          await filterHistoryBy(app, c.filter);
          const list = await waitFor(async () => ((await listed()).titles.length > 0 || c.expect.length === 0) && listed(), {
            what: `the list for "${c.filter}"`,
          });
          assert.deepEqual([list.titles, list.empty], [c.expect, c.empty], `filter "${c.filter}"`);
        }
      } finally {
        await filterHistoryBy(app, "");
        await reloadWith(app, { "quillet.language": "en" });
      }
    });

    test("a click restores the record into the editor and selects the current match, storing nothing", async () => {
      const before = historyRecords(app).length;
      await fill(app, "findInput", "text");
      const entries = await app.driver.findElements(By.css("#historyList .history-item"));
      await entries[3].click();
      const now = await shown(app);
      assert.equal(now.text, "Beta\nbeta text\nthird");
      assert.deepEqual(now.selection, [10, 14]);
      assert.equal(now.focused, "editor");
      assert.match(now.status, timed("Restored"));
      assert.equal(historyRecords(app).length, before);
      assert.equal((await listed()).titles.length, records.length);
    });

    test("the refresh button lists the file as it is now: records that arrived, and a record changed far back", async () => {
      const arrived = (title, content = title) =>
        writeFileSync(app.historyFile, historyLine({ time: "2025-01-06 09:00:00", action: "manual", title, content }) + "\n", {
          flag: "a",
        });
      const refreshed = async (what, check) => {
        await click(app, "refreshHistoryBtn");
        await waitFor(async () => check(await listed()), { what });
      };
      arrived("Arrived later");
      assert.notEqual((await listed()).titles[0], "Arrived later");
      await refreshed("the record that arrived", (list) => list.titles[0] === "Arrived later");
      // A long record keeps the change below far from the end of the file.
      arrived("Long later", "long ".repeat(2000));
      await refreshed("the long record", (list) => list.titles[0] === "Long later");
      writeFileSync(app.historyFile, readFileSync(app.historyFile, "utf8").replace('"title":"Alpha notes"', '"title":"Alpha NOTES"'));
      await refreshed("the record changed far back", (list) => list.titles.at(-1) === "Alpha NOTES");
    });

    test("after each save the pane lists what a fresh listing answers, whatever another program did to the file", async () => {
      const elsewhere = (title) => historyLine({ time: "2025-01-07 10:00:00", action: "copy", title, content: title }) + "\n";
      const changes = [
        { name: "nothing", change: () => {} },
        { name: "a record appended", change: () => writeFileSync(app.historyFile, elsewhere("Appended A"), { flag: "a" }) },
        {
          name: "the last record rewritten at the same size",
          change: () => writeFileSync(app.historyFile, readFileSync(app.historyFile, "utf8").replace(/"title":"Saved 1"/, '"title":"Saved X"')),
        },
        { name: "half a record appended", change: () => writeFileSync(app.historyFile, elsewhere("Half").slice(0, 40), { flag: "a" }) },
        { name: "the file replaced by a shorter one", change: () => writeFileSync(app.historyFile, elsewhere("Only one")) },
        { name: "the file removed", change: () => rmSync(app.historyFile) },
        {
          name: "the file replaced by a full history",
          change: () => writeFileSync(app.historyFile, Array.from({ length: 500 }, (_, n) => elsewhere(`Filler ${n}`)).join("")),
        },
        { name: "nothing, so the oldest record leaves the listing", change: () => {} },
        {
          name: "a record appended while a filter is typed",
          filter: "saved",
          change: () => writeFileSync(app.historyFile, elsewhere("Appended B"), { flag: "a" }),
        },
      ];
      const pane = () =>
        app.driver.executeScript(`return [...document.querySelectorAll("#historyList .history-item")].map((entry) =>
          [entry.querySelector(".history-title").textContent, entry.querySelector(".history-time").textContent]);`);
      // Every record here holds its title in its content and no filter text in its action.
      const fresh = async (filter) => {
        const answer = await app.invoke("list_history");
        assert.equal(answer.ok, true, answer.error);
        return answer.value
          .filter((item) => item.title.toLowerCase().includes(filter))
          .map((item) => [item.title || titles.blank, item.time]);
      };
      for (const [i, c] of changes.entries()) {
        if (c.filter) await filterHistoryBy(app, c.filter);
        c.change();
        await setText(app, `Saved ${i}`);
        await click(app, "saveBtn");
        await waitFor(async () => (await pane())[0]?.[0] === `Saved ${i}`, { what: `the save after ${c.name}` });
        assert.deepEqual(await pane(), await fresh(c.filter ?? ""), `after ${c.name}`);
      }
      await filterHistoryBy(app, "");
      await click(app, "clearBtn");
    });

    test("with no records the pane shows the empty block in each language", async () => {
      const cases = [
        { lang: "zh-CN", heading: "暂无历史记录", line: "粘贴、保存或复制文本后会显示在这里" },
        { lang: "zh-TW", heading: "暫無歷史紀錄", line: "貼上、儲存或複製文字後會顯示在這裡" },
        { lang: "en", heading: "No history yet", line: "Text you paste, save or copy will show here" },
        { lang: "ja", heading: "履歴はまだありません", line: "貼り付け・保存・コピーしたテキストがここに表示されます" },
        { lang: "ko", heading: "기록이 없습니다", line: "붙여넣기, 저장 또는 복사한 텍스트가 여기에 표시됩니다" },
      ];
      const empty = await startIn(engine);
      try {
        for (const c of cases) {
          await reloadWith(empty, { "quillet.language": c.lang });
          const block = await waitFor(
            () =>
              empty.driver.executeScript(`const block = document.querySelector("#historyList .history-empty");
                return block && [block.querySelector("strong").textContent, block.querySelector("p").textContent];`),
            { what: `the empty block (${c.lang})` },
          );
          assert.deepEqual(block, [c.heading, c.line], c.lang);
        }
      } finally {
        await empty.stop();
      }
    });
  });
}
