// Larger text: a font resolution of 144 dpi, or GDK_DPI_SCALE 1.5, makes the engine zoom the
// page by 1.5. The window grows with it, so the page keeps the sizes it is laid out for.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";

import { run, startApp, waitFor } from "./harness.mjs";
import { layoutFaults } from "./page-tools.mjs";

const zoom = 1.5;

/** Runs `body` with `resources` merged into the desktop's X resources, then puts them back. */
async function withResources(resources, body) {
  if (!resources) return body();
  const dir = mkdtempSync(join(tmpdir(), "quillet-resources-"));
  const saved = join(dir, "saved");
  writeFileSync(saved, await run("xrdb", ["-query"]));
  try {
    await run("sh", ["-c", `printf '%s\\n' "$1" | xrdb -merge`, "sh", resources]);
    return await body();
  } finally {
    await run("xrdb", ["-load", saved]);
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Waits for the page to measure `width` × `height` and the window `zoom` times that. */
async function expectPage(app, [width, height], what) {
  await waitFor(
    async () => {
      const page = await app.driver.executeScript("return [innerWidth, innerHeight]");
      const window = await app.geometry();
      return page.join() === `${width},${height}` && window.width === width * zoom && window.height === height * zoom;
    },
    { what: `${what}: a page of ${width} × ${height} in a window of ${width * zoom} × ${height * zoom}` },
  );
  return app.geometry();
}

const ways = [
  { name: "Xft.dpi 144", resources: "Xft.dpi: 144", env: {}, shots: "dpi144" },
  { name: "GDK_DPI_SCALE 1.5", resources: null, env: { GDK_DPI_SCALE: "1.5" }, shots: "gdk-dpi-scale" },
];

for (const way of ways) {
  test(`with ${way.name} the window shows the page whole at its default and least size, and the icon's tile`, () =>
    withResources(way.resources, async () => {
      const app = await startApp({ env: way.env });
      try {
        await expectPage(app, [900, 620], "the window as it opens");
        assert.deepEqual(await app.driver.executeScript(layoutFaults), [], "at the default size");
        const historyShown = "return document.querySelector('.history-pane').getBoundingClientRect().width > 0";
        assert.equal(await app.driver.executeScript(historyShown), true, "the wide layout with the history");
        await app.screenshot(`text-scale-${way.shots}-default`);

        // The window manager holds the window at its least size.
        await app.x("xdotool", "windowsize", await app.windowId(), 100, 100);
        const least = await expectPage(app, [620, 420], "the least size");
        assert.deepEqual(await app.driver.executeScript(layoutFaults), [], "at the least size");

        assert.deepEqual(await app.invoke("collapse_to_edge", { edge: "float" }), { ok: true, value: null });
        await expectPage(app, [56, 56], "the icon");
        const tile = await app.driver.executeScript(`
          const box = document.getElementById("collapsedRail").getBoundingClientRect();
          return [box.left, box.top, box.right, box.bottom];`);
        assert.deepEqual(tile, [0, 0, 56, 56], "the whole tile fills the icon");
        await app.screenshot(`text-scale-${way.shots}-icon`);

        assert.deepEqual(await app.invoke("expand_from_edge", {}), { ok: true, value: null });
        await expectPage(app, [620, 420], "the window back");
        await waitFor(async () => JSON.stringify(await app.geometry()) === JSON.stringify(least), {
          what: `the window back at ${JSON.stringify(least)}`,
        });
      } finally {
        await app.stop();
      }
    }));
}
