// The page's work as a person feels it with a large history and large texts, each against a
// baseline timed in the same page and round:
//  - list_history of 500 records of 100 KB, awaited in the page, against JSON.parse of the same
//    answer's text in the same page;
//  - a save with that history until the history pane shows it, against the save_snapshot
//    command alone;
//  - Paste of a 1 MB text until its status shows, Replace all on it until the pane shows the
//    new record, and Restore of a 1 MB record, each against the same text set into a bare
//    textarea of the editor's size;
//  - Ctrl+V of the same 1 MB (a real key press) until the editor shows it, against the Paste
//    button and against a bare textarea's own Ctrl+V;
//  - a keystroke in the middle of a 100 KB, 1 MB and 5 MB text until the next frame, in the
//    editor and in the bare textarea.
// "Until the next frame" is until a task queued by the next animation frame runs, which is
// after that frame's layout and paint.
// Run on a desktop: scripts/with-desktop node bench/page/work.mjs [rounds]
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";

import { startApp, waitFor } from "../../tests/e2e/harness.mjs";
import { reloadWith } from "../../tests/e2e/page-tools.mjs";
import { ratioRow } from "../ratio.mjs";
import { historyFile, logText } from "./fixtures.mjs";
import { inPage, PAGE_HELPERS } from "./page-helpers.mjs";

const rounds = Number(process.argv[2] ?? 3);
const RECORDS = 500;
const CONTENT_BYTES = 100 * 1024;
const BIG_TEXT = 1024 * 1024;
const TYPING_SIZES = [100 * 1024, 1024 * 1024, 5 * 1024 * 1024];
const KEYSTROKES = 1;

/** Serves `text` as the X clipboard from a process of its own, which ends when `stop` is called. */
function serveClipboard(app, text) {
  const xclip = spawn("xclip", ["-quiet", "-selection", "clipboard", "-t", "text/plain;charset=utf-8"], {
    env: app.env,
    stdio: ["pipe", "ignore", "ignore"],
  });
  xclip.stdin.end(text);
  return {
    async stop() {
      if (xclip.exitCode === null && xclip.signalCode === null) {
        xclip.kill();
        await new Promise((done) => xclip.once("exit", done));
      }
    },
  };
}

async function freshHistory(app, file) {
  writeFileSync(app.historyFile, file);
  await inPage(
    app,
    `byId("historySearch").value = "";
     byId("refreshHistoryBtn").click();
     await until(() => byId("historyList").querySelectorAll(".history-item").length === ${RECORDS} &&
       byId("historyList").querySelector(".history-title").textContent.startsWith("record ${RECORDS - 1} "));`,
  );
}

// list_history awaited in the page against parsing the same answer's JSON text there.
const timeListing = (app) =>
  inPage(
    app,
    `const start = performance.now();
     const answer = await window.quillet.invoke("list_history");
     const listed = performance.now() - start;
     const text = JSON.stringify(answer);
     const parseStart = performance.now();
     JSON.parse(text);
     return { listed, parsed: performance.now() - parseStart, records: answer.length, bytes: text.length };`,
  );

// A save from the Save button until the pane shows it, against the save_snapshot command alone
// (whose record the pane is then shown before the timed save).
const timeSave = (app, round) =>
  inPage(
    app,
    `const payload = { action: "manual", content: "command probe " + args[0], find: "", replace: "", replace_count: 0 };
     let start = performance.now();
     await window.quillet.invoke("save_snapshot", { payload });
     const command = performance.now() - start;
     const firstTitle = () => byId("historyList").querySelector(".history-title")?.textContent ?? "";
     byId("refreshHistoryBtn").click();
     await until(() => firstTitle() === payload.content);
     await frame();

     const probe = "save probe " + args[0];
     byId("editor").value = probe;
     const saved = await timeToFrame(async () => {
       byId("saveBtn").click();
       await until(() => firstTitle() === probe);
     });
     return { saved, command };`,
    round,
  );

// The bare textarea's time for `value`: the text set into it until the next frame.
const BARE_TEXT_TIME = `async (value) => {
  const { textarea, remove } = await bareTextarea();
  const time = await timeToFrame(() => { textarea.value = value; });
  remove();
  await frame();
  return time;
}`;

// Paste of 1 MB until its status shows, against a bare textarea given the text. The button is
// clicked through the driver: the engine lets only a person's click read the clipboard.
async function timePaste(app, round, text) {
  await inPage(
    app,
    `byId("saveState").textContent = "";
     window.__pasted = new Promise((done) => {
       byId("pasteBtn").addEventListener("click", async (click) => {
         await until(() => byId("saveState").textContent.startsWith("Pasted"));
         await frame();
         done(performance.now() - click.timeStamp);
       }, { once: true, capture: true });
     });`,
  );
  const bareFirst = round % 2 === 1;
  const bare = () => inPage(app, `return (${BARE_TEXT_TIME})(args[0]);`, text);
  const barePaste = bareFirst ? await bare() : null;
  await app.driver.findElement({ id: "pasteBtn" }).click();
  const paste = await inPage(
    app,
    `const time = await window.__pasted;
     if (byId("editor").value !== args[0]) throw new Error("the paste did not arrive whole");
     return time;`,
    text,
  );
  return { paste, barePaste: bareFirst ? barePaste : await bare() };
}

// How long a Ctrl+V of the big text may take before the run fails instead of waiting on.
const CTRL_V_LIMIT_MS = 60000;

// Ctrl+V pressed on the desktop, from the key until `field` (an expression in the page) holds
// the clipboard's `text` and the next frame is shown. A paste that brings a different text (a
// transfer cut short) fails the run, with what arrived, instead of leaving it waiting.
async function timeCtrlVInto(app, field, text) {
  await inPage(
    app,
    `const [length, limitMs] = args;
     const field = ${field};
     field.value = "";
     field.focus();
     window.__ctrlV = new Promise((done, fail) => {
       field.addEventListener("keydown", async (key) => {
         const shown = await new Promise((arrived) => {
           const look = () =>
             field.value.length >= length || performance.now() - key.timeStamp > limitMs ? arrived(field.value.length === length) : setTimeout(look, 1);
           look();
         });
         if (!shown) return fail(new Error("Ctrl+V brought " + field.value.length + " of " + length + " characters"));
         await frame();
         done(performance.now() - key.timeStamp);
       }, { once: true, capture: true });
     });`,
    text.length,
    CTRL_V_LIMIT_MS,
  );
  await app.x("xdotool", "key", "--clearmodifiers", "ctrl+v");
  return inPage(
    app,
    `const time = await window.__ctrlV;
     if (${field}.value !== args[0]) throw new Error("Ctrl+V did not bring the clipboard's text");
     return time;`,
    text,
  );
}

// Ctrl+V of 1 MB into the editor and into a bare textarea, in turn by round; the editor's
// autosave of it is let pass before anything else is timed.
async function timeCtrlV(app, round, text) {
  const editor = () => timeCtrlVInto(app, 'byId("editor")', text);
  const bare = async () => {
    await inPage(app, "window.__bare = await bareTextarea();");
    try {
      return await timeCtrlVInto(app, "window.__bare.textarea", text);
    } finally {
      await inPage(app, "window.__bare.remove();");
    }
  };
  const bareFirst = round % 2 === 1;
  const bareCtrlV = bareFirst ? await bare() : null;
  const ctrlV = await editor();
  await new Promise((done) => setTimeout(done, 3000));
  return { ctrlV, bareCtrlV: bareFirst ? bareCtrlV : await bare() };
}

// Replace all on the pasted text until the pane shows the new record, and Restore of the
// pasted record, each against a bare textarea given the same text.
const timeReplaceAndRestore = (app, round, text) =>
  inPage(
    app,
    `const [round, text] = args;
     const changed = text.replaceAll("q", "Q");
     const list = byId("historyList");
     const bare = ${BARE_TEXT_TIME};
     const times = {};
     const bareFirst = round % 2 === 1;

     if (bareFirst) times.bareReplaceAll = await bare(changed);
     byId("findInput").value = "q";
     byId("replaceInput").value = "Q";
     // The text's title holds a "q", so the new record's title differs from the pasted one's.
     const firstTitle = () => list.querySelector(".history-title").textContent;
     const pastedTitle = firstTitle();
     times.replaceAll = await timeToFrame(async () => {
       byId("replaceAllBtn").click();
       await until(() => firstTitle() !== pastedTitle);
     });
     if (byId("editor").value !== changed) throw new Error("replace all did not change the text");
     if (!bareFirst) times.bareReplaceAll = await bare(changed);
     byId("findInput").value = "";
     byId("replaceInput").value = "";

     if (bareFirst) times.bareRestore = await bare(text);
     const pasted = list.querySelectorAll(".history-item")[1];
     times.restore = await timeToFrame(() => pasted.click());
     if (byId("editor").value !== text) throw new Error("the restore did not put the pasted text back");
     if (!bareFirst) times.bareRestore = await bare(text);
     byId("clearBtn").click();
     await frame();
     return times;`,
    round,
    text,
  );

// Keystrokes in the middle of a text of `size` characters, in the editor and in a bare textarea.
const timeTyping = (app, round, text) =>
  inPage(
    app,
    `const [round, text, keystrokes] = args;
     const type = async (field) => {
       field.value = text;
       field.focus();
       field.setSelectionRange(text.length >> 1, text.length >> 1);
       await frame();
       const times = [];
       for (let i = 0; i < keystrokes; i++) {
         times.push(await timeToFrame(() => { document.execCommand("insertText", false, "x"); }));
       }
       if (field.value.length !== text.length + keystrokes) throw new Error("the keystrokes did not all arrive");
       return times.sort((a, b) => a - b)[keystrokes >> 1];
     };
     const ours = async () => {
       const time = await type(byId("editor"));
       // Clearing leaves the pending autosave nothing to store.
       byId("clearBtn").click();
       await frame();
       return time;
     };
     const bare = async () => {
       const { textarea, remove } = await bareTextarea();
       const time = await type(textarea);
       remove();
       await frame();
       return time;
     };
     byId("findInput").value = "";
     if (round % 2 === 0) return { editor: await ours(), bare: await bare() };
     const bareTime = await bare();
     return { editor: await ours(), bare: bareTime };`,
    round,
    text,
    KEYSTROKES,
  );

const app = await startApp();
const samples = {};
const add = (key, value) => (samples[key] ??= []).push(value);
let facts;
try {
  await reloadWith(app, { "quillet.language": "en" });
  await app.driver.manage().setTimeouts({ script: 600000 });
  await app.driver.executeScript(PAGE_HELPERS);
  mkdirSync(app.dataDir, { recursive: true });
  const history = historyFile(RECORDS, CONTENT_BYTES);
  const bigText = logText(BIG_TEXT, 3);
  const typingTexts = TYPING_SIZES.map((size) => logText(size, 5));

  for (let round = 0; round < rounds; round++) {
    console.error(`round ${round + 1} of ${rounds}`);
    await freshHistory(app, history);
    console.error("  listing and saving");
    const listing = await timeListing(app);
    facts = listing;
    add("listed", listing.listed);
    add("parsed", listing.parsed);
    const save = await timeSave(app, round);
    add("saved", save.saved);
    add("saveCommand", save.command);

    console.error("  paste, replace all, restore");
    await freshHistory(app, history);
    const clipboard = serveClipboard(app, bigText);
    try {
      await waitFor(
        async () => (await app.x("xclip", "-o", "-selection", "clipboard", "-t", "text/plain;charset=utf-8")).length === bigText.length,
        { what: "the 1 MB text on the clipboard" },
      );
      for (const [key, value] of Object.entries(await timePaste(app, round, bigText))) add(key, value);
      for (const [key, value] of Object.entries(await timeCtrlV(app, round, bigText))) add(key, value);
    } finally {
      await clipboard.stop();
    }
    for (const [key, value] of Object.entries(await timeReplaceAndRestore(app, round, bigText))) add(key, value);

    for (const [i, text] of typingTexts.entries()) {
      console.error(`  typing in ${text.length} characters`);
      const typing = await timeTyping(app, round, text);
      add(`type${i}`, typing.editor);
      add(`bareType${i}`, typing.bare);
    }
  }
} finally {
  await app.stop();
}

console.log(`${rounds} rounds, ours and the baseline in turn; history of ${RECORDS} x ${CONTENT_BYTES} B (answer ${facts.bytes} characters)`);
ratioRow(`list_history of ${facts.records} records, awaited in the page / JSON.parse of the same answer`, samples.listed, samples.parsed, { target: 3 });
ratioRow("a save with that history until the pane shows it / the save_snapshot command alone", samples.saved, samples.saveCommand);
console.log(`  (a save until the pane shows it: target <= 300 ms)`);
ratioRow("Paste of 1 MB until its status shows / a bare textarea given it", samples.paste, samples.barePaste, { target: 1.2 });
ratioRow("Ctrl+V of 1 MB until the editor shows it / the Paste button", samples.ctrlV, samples.paste, { target: 1.2 });
ratioRow("Ctrl+V of 1 MB until the editor shows it / a bare textarea's own Ctrl+V", samples.ctrlV, samples.bareCtrlV);
ratioRow("Replace all on 1 MB until the pane shows it / a bare textarea given the result", samples.replaceAll, samples.bareReplaceAll, { target: 1.2 });
ratioRow("Restore of a 1 MB record / a bare textarea given it", samples.restore, samples.bareRestore, { target: 1.2 });
for (const [i, size] of TYPING_SIZES.entries()) {
  ratioRow(`a keystroke in ${size / 1024} KB until the next frame, editor / bare textarea`, samples[`type${i}`], samples[`bareType${i}`], { digits: 1 });
}
