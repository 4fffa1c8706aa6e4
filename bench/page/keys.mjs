// Keystrokes as a person types them (real X key events, sent as fast as the program takes
// them), in a short text: in the editor, against a bare textarea of the same size in the same
// engine with the page hidden under it. Each is timed from the page's handling of the first
// key until the frame after the last key's text, so every cost a key brings (handlers,
// layout, painting) counts, as it does when keys queue up behind a slow one.
// Run on a desktop: scripts/with-desktop node bench/page/keys.mjs [rounds]
import { startApp } from "../../tests/e2e/harness.mjs";
import { reloadWith } from "../../tests/e2e/page-tools.mjs";
import { ratioRow } from "../ratio.mjs";
import { inPage, PAGE_HELPERS } from "./page-helpers.mjs";

const rounds = Number(process.argv[2] ?? 7);
const SENTENCE = "The quick brown fox jumps over the lazy dog";

// Gets `field` (the editor, or a bare textarea) ready for the sentence; `window.__typed`
// then answers the time the keys took.
const ARM = `(field) => {
  field.value = "";
  field.focus();
  let start = null;
  window.__typed = new Promise((done) => {
    field.addEventListener("keydown", () => (start ??= performance.now()));
    field.addEventListener("input", async () => {
      if (field.value.length !== ${SENTENCE.length}) return;
      await frame();
      done({ time: performance.now() - start, text: field.value });
    });
  });
}`;

async function typeSentence(app) {
  await app.x("xdotool", "type", "--delay", "1", SENTENCE);
  const { time, text } = await inPage(app, "return window.__typed;");
  if (text !== SENTENCE) throw new Error(`the keys arrived as ${JSON.stringify(text)}`);
  return time;
}

async function timeEditor(app) {
  await inPage(app, `(${ARM})(byId("editor")); await frame();`);
  return typeSentence(app);
}

async function timeBare(app) {
  await inPage(app, `window.__bare = await bareTextarea({ alone: true }); (${ARM})(window.__bare.textarea); await frame();`);
  try {
    return await typeSentence(app);
  } finally {
    await inPage(app, "window.__bare.remove(); await frame();");
  }
}

const app = await startApp();
const ours = [];
const bare = [];
try {
  await reloadWith(app, { "quillet.language": "en" });
  await app.driver.executeScript(PAGE_HELPERS);
  // The autosave would store the typing now and then; its pause never ends here.
  await inPage(app, `(await import("/assets/main.js")).snapshots.timer.start = () => null;`);
  await app.x("xdotool", "windowactivate", "--sync", await app.windowId());
  for (let round = 0; round < rounds; round++) {
    if (round % 2 === 0) {
      ours.push(await timeEditor(app));
      bare.push(await timeBare(app));
    } else {
      bare.push(await timeBare(app));
      ours.push(await timeEditor(app));
    }
  }
} finally {
  await app.stop();
}

console.log(`${rounds} rounds of ${SENTENCE.length} keys, ours and the baseline in turn`);
ratioRow(`a keystroke in a short text (${SENTENCE.length} keys typed at once), editor / bare textarea`, ours, bare, { target: 1.2 });
