// Takes the screenshot that the README shows: the window in English
// with a short text, a search under way and a few snapshots in the history.
// Run after a build, on a desktop: scripts/with-desktop node data/screenshots/capture.mjs
// (QUILLET_BINARY picks another build than build/quillet).
import { join } from "node:path";

import { run, startApp, waitFor } from "../../tests/e2e/harness.mjs";

const output = join(import.meta.dirname, "main-window.png");
const sample = [
  "Quillet keeps one small window on top of the others.",
  "Paste a draft, find every quill, replace it with a pen,",
  "and copy the result back where it came from.",
];

const enter = "\uE007";

const app = await startApp();
try {
  const { driver } = app;
  await driver.executeScript("localStorage.setItem('quillet.language', 'en')");
  await driver.navigate().refresh();
  await app.waitForPage();

  const editor = await driver.findElement({ id: "editor" });
  for (const [index, line] of sample.entries()) {
    await editor.sendKeys(index === 0 ? line : enter + line);
    await driver.findElement({ id: "saveBtn" }).click();
  }
  await driver.findElement({ id: "findInput" }).sendKeys("quill");
  await driver.findElement({ id: "replaceInput" }).sendKeys("pen");
  await waitFor(async () => (await driver.findElements({ css: ".history-item" })).length >= sample.length, {
    what: "the saved snapshots in the history",
  });
  await run("import", ["-window", await app.windowId(), output], { env: app.env });
  console.log(`wrote ${output}`);
} finally {
  await app.invoke("close_app").catch(() => null);
  await app.stop();
}
