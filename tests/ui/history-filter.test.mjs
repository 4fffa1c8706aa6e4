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
