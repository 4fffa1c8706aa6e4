// Line counts as the stats line shows them and the scrolling to a match uses them.
import assert from "node:assert/strict";
import { test } from "node:test";

import { countLineBreaks, lineCount } from "../../ui/assets/logic/lines.js";

test("counts lines as the stats line shows them: none for empty text, a trailing line feed opens a line", () => {
  const cases = [
    { text: "", lines: 0 },
    { text: "a", lines: 1 },
    { text: "a\nb\n", lines: 3 },
    { text: "\n\n", lines: 3 },
    { text: "😀\r\n", lines: 2 },
  ];
  // Twice each, and back again, so that the memory of the last count never answers for another text.
  for (const c of [...cases, ...cases.slice().reverse()]) assert.equal(lineCount(c.text), c.lines, JSON.stringify(c.text));
});

test("counts the line feeds before a position only", () => {
  const cases = [
    { end: 0, breaks: 0 },
    { end: 1, breaks: 0 },
    { end: 2, breaks: 1 },
    { end: 5, breaks: 2 },
  ];
  for (const c of cases) assert.equal(countLineBreaks("a\nb\nc", c.end), c.breaks, `before ${c.end}`);
});
