// The page's heavy work in the real engine, each as a ratio against a bare baseline timed in
// the same page and run:
//  - search: runSearch for a one-letter find text in a 5 MB log with ~100,000 matches, against
//    a bare indexOf scan of the same text; once on a text just changed (cold) and once as a
//    keystroke in the find field over the same text (warm);
//  - history: renderHistory of 500 records with 100 KB contents, against a bare loop that
//    creates the same number of DOM nodes with the same classes in the same list; both laid out
//    before the clock stops. A keystroke in the history filter is timed too (no baseline).
// Run on a desktop: scripts/with-desktop node bench/page/page.mjs [rounds]
import { mkdirSync, writeFileSync } from "node:fs";

import { startApp } from "../../tests/e2e/harness.mjs";
import { median, ratioRow } from "../ratio.mjs";
import { findMatches } from "../../ui/assets/logic/matching.js";
import { historyFile, logText } from "./fixtures.mjs";

const rounds = Number(process.argv[2] ?? 15);
const TEXT_BYTES = 5 * 1024 * 1024;
const RECORDS = 500;
const CONTENT_BYTES = 100 * 1024;

const inPage = async (app, body, ...args) => {
  const answer = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     (async () => { ${body} })().then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error?.stack ?? error) }));`,
    ...args,
  );
  if (!answer.ok) throw new Error(answer.error);
  return answer.value;
};

// The text the search runs over, in the page and counted here.
const searched = logText(TEXT_BYTES, 1);
const app = await startApp();
const results = { cold: [], warm: [], scan: [], render: [], bareNodes: [], filter: [], found: [] };
let facts;
try {
  mkdirSync(app.dataDir, { recursive: true });
  writeFileSync(app.historyFile, historyFile(RECORDS, CONTENT_BYTES));
  await app.driver.navigate().refresh();
  await app.waitForPage();
  await app.driver.manage().setTimeouts({ script: 600000 });

  facts = await inPage(
    app,
    `window.__texts = [args[0], args[1]];
     const { search } = await import("/assets/main.js");
     const editor = document.getElementById("editor");
     editor.value = window.__texts[0];
     document.getElementById("findInput").value = "q";
     search.runSearch(true, search.SHOW);
     const list = document.getElementById("historyList");
     for (let i = 0; i < 100 && list.querySelectorAll(".history-item").length < ${RECORDS}; i++) {
       await new Promise((done) => setTimeout(done, 100));
     }
     // The bare loop writes the same texts as the entries show.
     window.__entryTexts = [...list.querySelectorAll(".history-item")].map((entry) => [
       entry.querySelector(".history-title").textContent,
       entry.querySelector(".history-meta").textContent,
     ]);
     return {
       textLength: editor.value.length,
       records: list.querySelectorAll(".history-item").length,
     };`,
    searched,
    logText(TEXT_BYTES, 2),
  );

  for (let round = 0; round < rounds; round++) {
    const times = await inPage(
      app,
      `const { search, history } = await import("/assets/main.js");
       const editor = document.getElementById("editor");
       const list = document.getElementById("historyList");
       const filter = document.getElementById("historySearch");
       const clock = (work) => { const start = performance.now(); work(); return performance.now() - start; };
       // The page's clock ticks in whole milliseconds: short work is timed over several runs.
       const perRun = (runs, work) => clock(() => { for (let i = 0; i < runs; i++) work(); }) / runs;

       // Cold: the text has just changed (a paste), so nothing of the last search is reused.
       // Laying the new text out is the engine's work for showing it, not the search's.
       editor.value = window.__texts[args[0] % 2];
       void editor.clientHeight;
       const cold = clock(() => search.runSearch(true, search.SHOW));
       // Warm: a keystroke in the find field over the same text.
       const warm = perRun(10, () => search.runSearch(true, search.SHOW));
       // The bare scan looks for the find field's text, as the search does, not for a literal.
       const text = editor.value;
       const needle = document.getElementById("findInput").value;
       let found = 0;
       const scan = perRun(10, () => {
         found = 0;
         for (let at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1)) found += 1;
       });

       filter.value = "";
       const render = () => clock(() => { history.renderHistory(); void list.offsetHeight; });
       const bare = () => clock(() => {
         const nodes = document.createDocumentFragment();
         for (let i = 0; i < ${RECORDS}; i++) {
           const button = document.createElement("button");
           const title = document.createElement("span");
           const meta = document.createElement("span");
           button.className = "history-item";
           title.className = "history-title";
           meta.className = "history-meta";
           title.textContent = window.__entryTexts[i][0];
           meta.textContent = window.__entryTexts[i][1];
           button.append(title, meta);
           nodes.append(button);
         }
         list.replaceChildren(nodes);
         void list.offsetHeight;
       });
       // Alternate which goes first, so that neither always cleans up after the other.
       let renderTime, bareNodes;
       if (args[0] % 2 === 0) {
         renderTime = render();
         bareNodes = bare();
       } else {
         bareNodes = bare();
         renderTime = render();
       }
       filter.value = "record 49";
       const filterKeystroke = clock(() => { history.renderHistory(); void list.offsetHeight; });
       filter.value = "";
       history.renderHistory();
       return { cold, warm, scan, render: renderTime, bareNodes, filter: filterKeystroke, found };`,
      round,
    );
    for (const key of Object.keys(results)) results[key].push(times[key]);
  }
} finally {
  await app.stop();
}

const ms = (key) => median(results[key]);
console.log(`text ${facts.textLength} UTF-16 units, ${findMatches(searched, "q", false).count} matches of "q" (bare scan: ${ms("found")}); ${facts.records} history records of ${CONTENT_BYTES} B`);
ratioRow("runSearch, find-field keystroke / bare indexOf scan", results.warm, results.scan, { target: 3, digits: 1 });
ratioRow("runSearch, text just changed / bare indexOf scan", results.cold, results.scan, { digits: 1 });
ratioRow(`renderHistory of ${RECORDS} records / bare DOM-node loop`, results.render, results.bareNodes, { target: 2, digits: 1 });
console.log(`history filter keystroke over ${RECORDS} x ${CONTENT_BYTES} B: ${ms("filter").toFixed(1)} ms`);
console.log(`${rounds} rounds; times are medians, ratios medians of the rounds' ratios`);
