// The page at every size the window allows, in every language: nothing hangs outside the
// window, no label is cut, no count wraps.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";

import { stopOnFailure, waitFor } from "./harness.mjs";
import { engines, inPage, layoutFaults, reloadWith, settled, startIn } from "./page-tools.mjs";

// The least size, the narrow layout, both sides of its edge at the least height, the band
// where the wide status bar is tightest, and the size the window opens at.
const sizes = [
  [620, 420],
  [700, 620],
  [720, 420],
  [721, 420],
  [760, 500],
  [900, 620],
];
const languages = ["zh-CN", "zh-TW", "en", "ja", "ko"];

// A record whose action has the longest shown name, so its meta line is the longest.
const record = JSON.stringify({
  id: "1736412345678",
  time: "2026-12-16 06:24:17",
  action: "replace_all",
  title: "A title long enough to be cut at the pane's edge, as titles may be",
  line_count: 12,
  char_count: 40,
  find: "a",
  replace: "b",
  replace_count: 3,
  content: "a\n".repeat(12),
});

for (const engine of engines) {
  describe(engine, () => {
    let app;
    before(async () => {
      app = await startIn(engine);
      await stopOnFailure(async () => {
        mkdirSync(app.dataDir, { recursive: true });
        writeFileSync(app.historyFile, record + "\n");
        await reloadWith(app, {});
        await settled(app);
        // The longest texts the status bar shows in use: a count, a match label, a timed status.
        await app.driver.executeScript(`
          document.getElementById("editor").value = "ab ".repeat(40000);
          document.getElementById("findInput").value = "ab";`);
        await waitFor(() => app.driver.executeScript("return document.querySelectorAll('.history-item').length === 1"), {
          what: "the history entry",
        });
      }, () => app.stop());
    });

    after(async () => {
      await app?.stop();
    });

    test("every control and text lies inside the window, whole, at every allowed size and in every language", async () => {
      const found = {};
      for (const [width, height] of sizes) {
        await app.resize(width, height);
        await waitFor(
          async () => (await app.driver.executeScript("return [innerWidth, innerHeight]")).join() === `${width},${height}`,
          { what: `a page of ${width} × ${height}` },
        );
        for (const language of languages) {
          await inPage(
            app,
            `localStorage.setItem("quillet.language", args[0]);
             language.applyLanguage();
             search.runSearch(true, search.LEAVE);
             status.setTimedStatus("replaced", { count: 40000 });`,
            language,
          );
          const faults = await app.driver.executeScript(layoutFaults);
          if (faults.length > 0) found[`${width}×${height} ${language}`] = faults;
          if (width === 620 && (language === "zh-CN" || language === "en")) await app.screenshot(`size-620x420-${language}`);
        }
      }
      assert.deepEqual(found, {});
    });
  });
}
