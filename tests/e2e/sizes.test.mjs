// The page at every size the window allows, in every language: nothing hangs outside the
// window, no label is cut, no count wraps.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { after, before, test } from "node:test";

import { startApp, stopOnFailure, waitFor } from "./harness.mjs";
import { inPage, reloadWith, settled } from "./page-tools.mjs";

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

// Everything a person reads or operates, with what must hold for it: `inside` the window,
// `whole` (its text not cut) and `oneLine`. The title and the status line may end in an
// ellipsis by design; every other text must show whole.
const measure = `
  const visible = (element) => {
    const box = element.getBoundingClientRect();
    return box.width > 0 && box.height > 0 && getComputedStyle(element).visibility !== "hidden";
  };
  const lineTops = (element) => {
    const range = document.createRange();
    range.selectNodeContents(element);
    return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
  };
  const name = (element) => element.id || element.className || element.tagName;
  const faults = [];
  const controls = document.querySelectorAll(
    "button, input, select, textarea, #stats, #matches, #saveState, .brand strong, .field > span, .check > span, .pane-head > span",
  );
  for (const element of controls) {
    if (!visible(element)) continue;
    const box = element.getBoundingClientRect();
    if (box.left < -0.5 || box.top < -0.5 || box.right > innerWidth + 0.5 || box.bottom > innerHeight + 0.5) {
      faults.push(name(element) + " outside: " + [box.left, box.top, box.right, box.bottom].map(Math.round).join(","));
    }
  }
  // Two controls overlap when one hides part of the other, as buttons pushed onto the counts do.
  const shown = [...controls].filter(visible);
  for (const [index, one] of shown.entries()) {
    for (const other of shown.slice(index + 1)) {
      if (one.contains(other) || other.contains(one)) continue;
      const a = one.getBoundingClientRect();
      const b = other.getBoundingClientRect();
      if (a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5) {
        faults.push(name(one) + " overlaps " + name(other));
      }
    }
  }
  const whole = document.querySelectorAll(
    ".toolbar button, .status-actions button, .window-actions button, .pane-head button, #stats, #matches, .field > span, .check > span, .history-meta, .history-meta *",
  );
  for (const element of whole) {
    if (!visible(element)) continue;
    if (element.scrollWidth > element.clientWidth + 0.5) faults.push(name(element) + " cut: " + JSON.stringify(element.textContent));
  }
  for (const element of document.querySelectorAll("button, #stats, #matches")) {
    if (visible(element) && !element.classList.contains("history-item") && lineTops(element) > 1) {
      faults.push(name(element) + " wraps: " + JSON.stringify(element.textContent));
    }
  }
  return faults;`;

let app;
before(async () => {
  app = await startApp();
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
  const id = await app.windowId();
  const found = {};
  for (const [width, height] of sizes) {
    await app.x("xdotool", "windowsize", "--sync", id, width, height);
    await waitFor(
      async () => (await app.driver.executeScript("return [innerWidth, innerHeight]")).join() === `${width},${height}`,
      { what: `a page of ${width} × ${height}` },
    );
    for (const language of languages) {
      await inPage(
        app,
        `localStorage.setItem("quillet.language", args[0]);
         language.applyLanguage();
         const search = await import("/assets/parts/search.js");
         search.runSearch(true, search.LEAVE);
         (await import("/assets/parts/status.js")).setTimedStatus("replaced", { count: 40000 });`,
        language,
      );
      const faults = await app.driver.executeScript(measure);
      if (faults.length > 0) found[`${width}×${height} ${language}`] = faults;
      if (width === 620 && (language === "zh-CN" || language === "en")) await app.screenshot(`size-620x420-${language}`);
    }
  }
  assert.deepEqual(found, {});
});
