// The automatic language follows the desktop's list of languages as GTK programs read it.
import assert from "node:assert/strict";
import { test } from "node:test";

import { startApp, waitFor } from "./harness.mjs";

test("the page speaks the first language of the desktop's list it knows, else Simplified Chinese", async () => {
  // The harness sets LANGUAGE empty and LC_ALL to C.UTF-8; each case says what it changes.
  const cases = [
    { env: { LANGUAGE: "ja:en", LANG: "en_US.UTF-8" }, lang: "ja" },
    { env: { LANGUAGE: "fr:ko:en" }, lang: "ko" },
    { env: { LC_ALL: "", LC_MESSAGES: "zh_TW.UTF-8", LANG: "en_US.UTF-8" }, lang: "zh-TW" },
    { env: { LC_ALL: "", LANG: "de_DE.UTF-8" }, lang: "zh-CN" },
    // The engine alone would make English of the C locale.
    { env: { LC_ALL: "C" }, lang: "zh-CN" },
  ];
  const seen = [];
  for (const { env, lang } of cases) {
    const app = await startApp({ env });
    try {
      const shown = await waitFor(
        () => app.driver.executeScript("return document.querySelector('[data-i18n]')?.textContent && document.documentElement.lang"),
        { what: "the page's language" },
      );
      seen.push({ env, lang: shown });
    } finally {
      await app.stop();
    }
  }
  assert.deepEqual(seen, cases);
});
