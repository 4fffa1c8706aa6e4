// Which history records a typed filter shows.
import assert from "node:assert/strict";
import { test } from "node:test";

import { filterHistory } from "../../ui/assets/logic/history-filter.js";

const long = "x".repeat(200);
const records = [
  { title: "Alpha notes", content: "Alpha notes\nfirst AUTOSAVE mention", action: "manual" },
  { title: "Beta", content: "Beta\nbeta text\nthird", action: "autosave" },
  { title: "Long", content: "head " + long + " tail", action: "replace_all" },
  { title: "自动 title", content: "自动 in content", action: "copy" },
];
const titles = (shown) => shown.map((item) => item.title);

test("matches title, content and action code joined by spaces, trimmed and in any case", () => {
  const cases = [
    { filter: "", expect: ["Alpha notes", "Beta", "Long", "自动 title"] },
    { filter: "   ", expect: ["Alpha notes", "Beta", "Long", "自动 title"] },
    { filter: "AUTOSAVE", expect: ["Alpha notes", "Beta"] },
    { filter: "  beta TEXT ", expect: ["Beta"] },
    { filter: "mention manual", expect: ["Alpha notes"] },
    { filter: "自动", expect: ["自动 title"] },
    { filter: "auto save", expect: [] },
    // Across the joins of a long content: only its ends are joined with the title and action.
    { filter: "long head", expect: ["Long"] },
    { filter: "tail replace_", expect: ["Long"] },
    { filter: "long x", expect: [] },
    { filter: "x replace", expect: [] },
    { filter: "xx tail", expect: ["Long"] },
  ];
  for (const c of cases) assert.deepEqual(titles(filterHistory(records, c.filter)), c.expect, `filter "${c.filter}"`);
});

test("also matches each record's action under the name the page shows for it", () => {
  const shownIn = {
    en: { manual: "Manual save", autosave: "Auto save", replace_all: "Replace all", copy: "Copy" },
    "zh-CN": { manual: "手动保存", autosave: "自动保存", replace_all: "全部替换", copy: "复制" },
  };
  const cases = [
    { lang: "en", filter: "replace ALL", expect: ["Long"] },
    { lang: "en", filter: "auto save", expect: ["Beta"] },
    { lang: "zh-CN", filter: "全部替换", expect: ["Long"] },
    // The stored codes, titles and contents still match whatever the language.
    { lang: "zh-CN", filter: "AUTOSAVE", expect: ["Alpha notes", "Beta"] },
    { lang: "zh-CN", filter: "自动", expect: ["Beta", "自动 title"] },
    // Only the record's own action: the name of another language does not match.
    { lang: "zh-CN", filter: "replace all", expect: [] },
    // The name stands alone: a filter does not reach from the content into it.
    { lang: "en", filter: "tail replace all", expect: [] },
  ];
  for (const c of cases) {
    const shown = filterHistory(records, c.filter, (code) => shownIn[c.lang][code]);
    assert.deepEqual(titles(shown), c.expect, `${c.lang} filter "${c.filter}"`);
  }
});
