// The languages of the page: their texts, which one a reader gets, and the look-up.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { afterEach, test } from "node:test";

import { detectLanguage, fallbackLanguage, languages, resolveLanguage } from "../../ui/assets/logic/languages.js";
import { actionLabel, translate, useLanguage } from "../../ui/assets/logic/translate.js";

const fallbackKeys = Object.keys(languages.find((l) => l.code === fallbackLanguage).texts).sort();

afterEach(() => useLanguage(fallbackLanguage));

test("every language has every key of the fallback language, none of them empty", () => {
  for (const { code, texts } of languages) {
    assert.deepEqual(Object.keys(texts).sort(), fallbackKeys, code);
    for (const key of fallbackKeys) assert.ok(texts[key].trim() !== "", `${code}.${key} is empty`);
  }
});

test("every text key the markup names is in the table", () => {
  const markup = readFileSync(new URL("../../ui/index.html", import.meta.url), "utf8");
  const named = [...markup.matchAll(/data-i18n(?:-[a-z-]+)?="([^"]*)"/g)].map((m) => m[1]);
  assert.ok(named.length > 0, "the markup names no key");
  assert.deepEqual(named.filter((key) => !fallbackKeys.includes(key)), []);
});

test("the languages are offered in their own names, each code once", () => {
  assert.deepEqual(
    languages.map(({ code, name }) => [code, name]),
    [["zh-CN", "简体中文"], ["zh-TW", "繁體中文"], ["en", "English"], ["ja", "日本語"], ["ko", "한국어"]],
  );
});

test("detection takes the first preferred language the table speaks", () => {
  const cases = [
    { preferred: ["zh-HK"], lang: "zh-TW" },
    { preferred: ["zh-MO"], lang: "zh-TW" },
    { preferred: ["ZH-tw"], lang: "zh-TW" },
    { preferred: ["zh-Hant-TW"], lang: "zh-CN" },
    { preferred: ["zh"], lang: "zh-CN" },
    { preferred: ["de-DE", "ja-JP"], lang: "ja" },
    { preferred: ["en-GB", "zh-CN"], lang: "en" },
    { preferred: ["", "ko-KR"], lang: "ko" },
    { preferred: ["fr-FR"], lang: "zh-CN" },
    { preferred: ["C"], lang: "zh-CN" },
    { preferred: [], lang: "zh-CN" },
  ];
  for (const c of cases) assert.equal(detectLanguage(c.preferred), c.lang, JSON.stringify(c.preferred));
});

test("a stored choice is taken as it is when it is a language of ours, else the fallback", () => {
  const cases = [
    { choice: "ko", lang: "ko" },
    { choice: "zh-TW", lang: "zh-TW" },
    { choice: "fr", lang: "zh-CN" },
    { choice: "EN", lang: "zh-CN" },
    { choice: "toString", lang: "zh-CN" },
    { choice: "auto", lang: "ja" },
  ];
  for (const c of cases) assert.equal(resolveLanguage(c.choice, ["ja-JP", "en-US"]), c.lang, c.choice);
});

test("translate fills the named values, keeps unknown keys and falls back to zh-CN", () => {
  const en = languages.find((l) => l.code === "en").texts;
  const cases = [
    { lang: "zh-CN", key: "matchCurrent", values: { current: 3, count: 10 }, text: "3/10 处匹配" },
    { lang: "en", key: "matchCurrent", values: { current: 3, count: 10 }, text: "3/10 matches" },
    { lang: "ja", key: "replaced", values: { count: 2 }, text: "2 件置換" },
    { lang: "en", key: "matchCount", values: {}, text: "{count} matches" },
    { lang: "en", key: "replaced", values: { count: "$& $1" }, text: "Replaced $& $1" },
    { lang: "en", key: "noSuchKey", values: {}, text: "noSuchKey" },
    { lang: "en", key: "toString", values: {}, text: "toString" },
    { lang: "en", key: "ready", values: {}, without: true, text: "就绪" },
  ];
  for (const c of cases) {
    useLanguage(c.lang);
    const kept = en[c.key];
    if (c.without) delete en[c.key];
    try {
      assert.equal(translate(c.key, c.values), c.text, `${c.lang} ${c.key}${c.without ? " without it in en" : ""}`);
    } finally {
      if (c.without) en[c.key] = kept;
    }
  }
});

test("history actions are named through the table, unknown codes as themselves", () => {
  const cases = [
    { code: "paste", name: "Paste" },
    { code: "copy", name: "Copy" },
    { code: "manual", name: "Manual save" },
    { code: "autosave", name: "Auto save" },
    { code: "replace", name: "Replace" },
    { code: "replace_all", name: "Replace all" },
    { code: "find", name: "Find" },
    { code: "rename", name: "rename" },
  ];
  useLanguage("en");
  for (const c of cases) assert.equal(actionLabel(c.code), c.name, c.code);
});
