// Literal search with and without regard to case, at positions of the original text.
import assert from "node:assert/strict";
import { test } from "node:test";

import { countMatches, findMatches, replaceMatches } from "../../ui/assets/logic/matching.js";

const asPairs = (matches) => Array.from({ length: matches.count }, (_, i) => matches.at(i));

test("finds every occurrence left to right without overlaps, at positions of the original text", () => {
  // "İ" lower-cases to two code units; matches after it must still point at the original text.
  const cases = [
    { name: "any case", text: "AB Ab ab", find: "ab", sensitive: false, expect: [[0, 2], [3, 5], [6, 8]] },
    { name: "case box checked", text: "AB Ab ab", find: "ab", sensitive: true, expect: [[6, 8]] },
    { name: "no overlaps", text: "aaaa", find: "aa", sensitive: false, expect: [[0, 2], [2, 4]] },
    { name: "full stop is literal", text: "a.b,c.", find: ".", sensitive: false, expect: [[1, 2], [5, 6]] },
    { name: "spaces count", text: "a  b a b", find: "a ", sensitive: false, expect: [[0, 2], [5, 7]] },
    { name: "after İ", text: "İx xİX", find: "x", sensitive: false, expect: [[1, 2], [3, 4], [5, 6]] },
    { name: "İ found by İ", text: "aİb İ", find: "İ", sensitive: false, expect: [[1, 2], [4, 5]] },
    { name: "i is not half of İ", text: "İ i", find: "i", sensitive: false, expect: [[2, 3]] },
    { name: "İ far behind", text: "İ" + "x".repeat(9000) + "Yy", find: "y", sensitive: false, expect: [[9001, 9002], [9002, 9003]] },
    { name: "İ and surrogate pairs", text: "😀İa😀A", find: "a", sensitive: false, expect: [[3, 4], [6, 7]] },
    // The text is folded in slices; one that ended between the halves of "𐐀" would not fold it.
    { name: "𐐀 across a fold slice", text: "İ" + "x".repeat(4094) + "𐐀", find: "𐐨", sensitive: false, expect: [[4095, 4097]] },
    { name: "nothing", text: "abc", find: "x", sensitive: false, expect: [] },
    { name: "empty find", text: "abc", find: "", sensitive: false, expect: [] },
  ];
  for (const c of cases) {
    assert.deepEqual(asPairs(findMatches(c.text, c.find, c.sensitive)), c.expect, `${c.name}: findMatches`);
    assert.deepEqual(asPairs(countMatches(c.text, c.find, c.sensitive)), c.expect, `${c.name}: countMatches`);
  }
});

test("finds what lower-casing the whole text finds wherever that keeps the text's length", () => {
  const texts = ["Straße STRASSE", "ΣΊΣΥΦΟΣ σίσυφος ς", "ÀÉÎÕÜ àéîõü", "ǅǆǄ", "𐐀𐐨 Ω Ω", "ﬀ ＡＢ ａｂ"];
  const finds = ["s", "ss", "σ", "ς", "é", "ǆ", "𐐨", "ω", "ａｂ", "ﬀ"];
  const wholeText = (text, find) => {
    const haystack = text.toLowerCase();
    const needle = find.toLowerCase();
    const ranges = [];
    for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.length)) {
      ranges.push([at, at + needle.length]);
    }
    return ranges;
  };
  for (const text of texts) {
    for (const find of finds) {
      assert.deepEqual(asPairs(findMatches(text, find, false)), wholeText(text, find), `${text} / ${find}`);
    }
  }
});

test("a counted search finds the later matches when they are asked for, in any order", () => {
  const matches = countMatches("ab ab ab", "AB", false);
  assert.equal(matches.count, 3);
  assert.deepEqual([2, 0, 1, 3, -1].map((i) => matches.at(i)), [[6, 8], [0, 2], [3, 5], undefined, undefined]);
});

test("replaces every match literally, the rest of the text kept", () => {
  const cases = [
    { name: "$& goes in as typed", text: "a-A", find: "a", replacement: "$&", expect: "$&-$&" },
    { name: "empty replacement deletes", text: "one two one", find: "one", replacement: "", expect: " two " },
    { name: "longer replacement", text: "a b a", find: "a", replacement: "aa", expect: "aa b aa" },
    { name: "after İ", text: "İx xİX", find: "x", replacement: "y", expect: "İy yİy" },
    { name: "no match", text: "abc", find: "z", replacement: "y", expect: "abc" },
  ];
  for (const c of cases) {
    assert.equal(replaceMatches(c.text, findMatches(c.text, c.find, false), c.replacement), c.expect, c.name);
  }
});
