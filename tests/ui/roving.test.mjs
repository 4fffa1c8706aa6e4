// Where a key moves the focus within a list that is one tab stop.
import assert from "node:assert/strict";
import { test } from "node:test";

import { rovingTarget } from "../../ui/assets/logic/roving.js";

test("the arrows step and stop at either end; Home and End go to the ends; other keys stay out", () => {
  const cases = [
    { key: "ArrowDown", index: 0, count: 3, to: 1 },
    { key: "ArrowDown", index: 2, count: 3, to: 2 },
    { key: "ArrowUp", index: 2, count: 3, to: 1 },
    { key: "ArrowUp", index: 0, count: 3, to: 0 },
    { key: "Home", index: 2, count: 3, to: 0 },
    { key: "End", index: 0, count: 3, to: 2 },
    { key: "End", index: 0, count: 1, to: 0 },
    { key: "ArrowDown", index: 0, count: 0, to: null },
    { key: "Enter", index: 1, count: 3, to: null },
    { key: "ArrowRight", index: 1, count: 3, to: null },
    { key: "toString", index: 1, count: 3, to: null },
  ];
  for (const c of cases) assert.equal(rovingTarget(c.key, c.index, c.count), c.to, `${c.key} from ${c.index} of ${c.count}`);
});
