// Counting the lines of a text, as the stats line shows them and scrolling needs them.

/** The line feeds in `text` before position `end`. */
export function countLineBreaks(text, end = text.length) {
  let count = 0;
  for (let at = text.indexOf("\n"); at >= 0 && at < end; at = text.indexOf("\n", at + 1)) count += 1;
  return count;
}

// One-entry memory of the last count: the stats line asks again for the same editor text on
// every keystroke in the find field, and counting a long text is the expensive part.
let lastCount = { text: "", lines: 0 };

/** The lines of `text`: none for empty text, else one more than its line feeds. */
export function lineCount(text) {
  if (lastCount.text !== text) lastCount = { text, lines: text === "" ? 0 : countLineBreaks(text) + 1 };
  return lastCount.lines;
}
