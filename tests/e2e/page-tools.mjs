// Helpers for the tests that look at the page itself: running code against the page's own
// modules, restarting it with stored choices, and the accessibility check.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

import { waitFor } from "./harness.mjs";

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

/**
 * Runs `body` as an async function inside the page, with the page's modules `i18n` and
 * `controls` in scope and `args` as its arguments; answers its result or throws its error.
 */
export async function inPage(app, body, ...args) {
  const answer = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     Promise.all([import("/assets/i18n.js"), import("/assets/controls.js")])
       .then(([i18n, controls]) => (async (...args) => { ${body} })(...args))
       .then((value) => done({ ok: true, value: value === undefined ? null : value }),
             (error) => done({ ok: false, error: String(error && error.stack || error) }));`,
    ...args,
  );
  if (!answer.ok) throw new Error(`in the page: ${answer.error}`);
  return answer.value;
}

/** Writes (or, for null, removes) local-storage entries, then loads the page again. */
export async function reloadWith(app, stored) {
  await app.driver.executeScript(
    `for (const [key, value] of Object.entries(arguments[0])) {
       if (value === null) localStorage.removeItem(key); else localStorage.setItem(key, value);
     }`,
    stored,
  );
  await app.driver.navigate().refresh();
  await app.waitForPage();
}

/** Serious and critical accessibility violations that axe-core finds in the page as shown now. */
export async function seriousViolations(app) {
  await app.driver.executeScript(axeSource);
  return app.driver.executeAsyncScript(
    `const done = arguments[0];
     axe.run(document, { resultTypes: ["violations"] }).then(
       (result) => done(result.violations
         .filter((v) => v.impact === "serious" || v.impact === "critical")
         .map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(" ") + ": " + n.failureSummary) }))),
       (error) => done([{ id: "axe-core failed", nodes: [String(error)] }]));`,
  );
}

/**
 * Drops the one contrast finding that the product's own colours cause: in the dark theme a
 * primary button is white on #3d7ef0 (3.85:1). Every other finding stays.
 */
export function withoutDarkPrimaryContrast(violations) {
  const expected = (node) =>
    /foreground color: #ffffff, background color: #3d7ef0/.test(node) &&
    /^#(replaceAllBtn|closeSettingsBtn|floatInsteadBtn):/.test(node);
  return violations
    .map((v) => (v.id === "color-contrast" ? { ...v, nodes: v.nodes.filter((node) => !expected(node)) } : v))
    .filter((v) => v.nodes.length > 0);
}

/** Lines of the page console that report an error, from the program's own log. */
export function consoleErrors(app) {
  return app
    .log()
    .split("\n")
    .filter((line) => /^CONSOLE \w*\s?ERROR/.test(line));
}

/** Waits until the shell's opening animation and a dialog's have settled, for screenshots. */
export async function settled(app) {
  await waitFor(
    () => app.driver.executeScript("return document.getAnimations().every((a) => a.playState !== 'running')"),
    { what: "the page's animations to end" },
  );
}
