// A large text, which X11 hands over in pieces, pasted again and again by Ctrl+V (the engine
// reads the clipboard) and by the Paste button (the program reads it itself) arrives whole
// every time, with real keys and clicks on the desktop.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { By } from "selenium-webdriver";

import { waitFor } from "./harness.mjs";
import { blankPage, startInEnglish, timed } from "./page-tools.mjs";

const status = (app) => app.driver.executeScript(`return document.getElementById("saveState").textContent`);
const editorLength = (app) => app.driver.executeScript(`return document.getElementById("editor").value.length`);
const editorHolds = (app, text) => app.driver.executeScript(`return document.getElementById("editor").value === arguments[0]`, text);

let app;
before(async () => {
  app = await startInEnglish("webkit");
  await app.x("xdotool", "windowactivate", "--sync", await app.windowId());
});
after(async () => {
  await app?.stop();
});

test("a 1 MB text pasted by Ctrl+V and by the Paste button in turn arrives whole every time", async () => {
  // Words in lines, ending in a letter, as a log copied from a terminal.
  const words = Array.from({ length: 1024 * 1024 / 8 }, (_, i) => `w${String(i).padStart(6, "0")}`);
  const text = words.map((word, i) => (i % 7 === 6 ? `${word}\n` : `${word} `)).join("").slice(0, -1) + "x";
  // Offered under the MIME type, as browsers and GTK programs offer it among others.
  const owner = await app.copyInAnotherProgram(text, "text/plain;charset=utf-8");
  try {
    for (let round = 1; round <= 4; round++) {
      await blankPage(app);
      await app.driver.executeScript(`document.getElementById("editor").focus()`);
      await app.x("xdotool", "key", "--clearmodifiers", "ctrl+v");
      await waitFor(async () => (await editorLength(app)) >= text.length, { timeoutMs: 60000, what: `Ctrl+V in round ${round}` });
      assert.ok(await editorHolds(app, text), `Ctrl+V in round ${round} brought ${await editorLength(app)} characters`);
      // Past the autosave of the pasted text, so that the Paste button's status is its own.
      await new Promise((done) => setTimeout(done, 4000));
      await app.driver.executeScript(`document.getElementById("saveState").textContent = ""`);
      await app.driver.findElement(By.id("pasteBtn")).click();
      await waitFor(async () => timed("Pasted").test(await status(app)), { timeoutMs: 60000, what: `the Paste button in round ${round}` });
      assert.ok(await editorHolds(app, text), `the Paste button in round ${round} brought ${await editorLength(app)} characters`);
    }
  } finally {
    await owner.stop();
  }
});
