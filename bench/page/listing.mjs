// Listing a large history as a person meets it, each awaited in the page against JSON.parse of
// the same answer's text in the same page: a Refresh right after the program started with that
// history (its own first listing may still be under way), and a second Refresh right after the
// first. Each round starts the program afresh.
// Run on a desktop: scripts/with-desktop node bench/page/listing.mjs [rounds]
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";

import { freshHome, startApp } from "../../tests/e2e/harness.mjs";
import { ratioRow } from "../ratio.mjs";
import { historyFile } from "./fixtures.mjs";

const rounds = Number(process.argv[2] ?? 3);
const RECORDS = 500;
const CONTENT_BYTES = 100 * 1024;

// Only the last answer is kept, for the baseline: the page lets go of each listing it replaces.
const LIST_TWICE = `const done = arguments[arguments.length - 1];
  (async () => {
    const list = () => window.quillet.invoke("list_history");
    let start = performance.now();
    await list();
    const afterStart = performance.now() - start;
    start = performance.now();
    const answer = await list();
    const second = performance.now() - start;
    const text = JSON.stringify(answer);
    start = performance.now();
    JSON.parse(text);
    return { afterStart, second, parsed: performance.now() - start, records: answer.length, bytes: text.length };
  })().then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error?.stack ?? error) }));`;

const history = historyFile(RECORDS, CONTENT_BYTES);
const samples = { afterStart: [], second: [], parsed: [] };
let facts;
for (let round = 0; round < rounds; round++) {
  console.error(`round ${round + 1} of ${rounds}`);
  const home = freshHome();
  const file = join(home, ".local", "share", "local.quillet.desktop", "history.jsonl");
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, history);
  const app = await startApp({ home });
  try {
    await app.driver.manage().setTimeouts({ script: 600000 });
    const answer = await app.driver.executeAsyncScript(LIST_TWICE);
    if (!answer.ok) throw new Error(answer.error);
    facts = answer.value;
    for (const key of Object.keys(samples)) samples[key].push(facts[key]);
    console.error(`  after start ${facts.afterStart.toFixed(0)} ms, second ${facts.second.toFixed(0)} ms, JSON.parse ${facts.parsed.toFixed(0)} ms`);
  } finally {
    await app.stop();
  }
}

console.log(`${rounds} rounds, each in a program started with a history of ${facts.records} x ${CONTENT_BYTES} B (answer ${facts.bytes} characters)`);
ratioRow("list_history right after start, awaited in the page / JSON.parse of the same answer", samples.afterStart, samples.parsed, { target: 3 });
ratioRow("list_history right after another, awaited in the page / JSON.parse of the same answer", samples.second, samples.parsed, { target: 3 });
