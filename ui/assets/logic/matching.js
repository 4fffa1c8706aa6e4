// Literal search in a text: the positions of every match, with or without regard to case,
// and the text with its matches replaced.

// The matches of one search, in text order: `count`, and `at(index)` giving match `index` as
// [start, end] in UTF-16 code units of the searched text (undefined for no such match).
export const NO_MATCHES = { count: 0, at: () => undefined };

// Matches at `starts`, ending at `ends` or, when that is null, `length` after their starts. A
// long text can hold a hundred thousand matches: typed arrays cost far less than as many pairs.
function matchList(starts, ends, length) {
  return {
    count: starts.length,
    at: (index) =>
      index >= 0 && index < starts.length
        ? [starts[index], ends === null ? starts[index] + length : ends[index]]
        : undefined,
  };
}

// Case-folding is done in slices of this many code units, so that one character whose lower
// case is longer only costs the per-character path for its own slice.
const FOLD_SLICE = 4096;

/**
 * Lower-cases `text` for case-insensitive comparison and maps positions of the result back to
 * `text`. Lower-casing may lengthen a character ("İ" becomes "i" and a combining dot), so a
 * position in the folded text is not always one in the original: `toOriginal(position)`
 * answers the original position, or -1 where the folded position falls inside the expansion
 * of a single original character; it is null when every position is the same in both.
 */
function foldCase(text) {
  const folded = text.toLowerCase();
  if (folded.length === text.length) return { folded, toOriginal: null };
  return foldBySlices(text);
}

// Pieces of the folded text, each either a run that kept its length (every position inside
// maps with a fixed offset) or one original character whose lower case has another length.
function foldBySlices(text) {
  const parts = [];
  const pieces = []; // [foldedStart, originalStart, foldedLength, originalLength]
  let folded = 0;
  let original = 0;
  const addPiece = (foldedText, originalLength) => {
    const last = pieces[pieces.length - 1];
    const keepsLength = foldedText.length === originalLength;
    if (keepsLength && last !== undefined && last[2] === last[3]) {
      last[2] += originalLength;
      last[3] += originalLength;
    } else {
      pieces.push([folded, original, foldedText.length, originalLength]);
    }
    parts.push(foldedText);
    folded += foldedText.length;
    original += originalLength;
  };
  for (let start = 0; start < text.length; ) {
    let end = Math.min(start + FOLD_SLICE, text.length);
    if (isHighSurrogate(text.charCodeAt(end - 1)) && end < text.length) end += 1;
    const slice = text.slice(start, end);
    const lowered = slice.toLowerCase();
    if (lowered.length === slice.length) {
      addPiece(lowered, slice.length);
    } else {
      for (const character of slice) addPiece(character.toLowerCase(), character.length);
    }
    start = end;
  }
  return { folded: parts.join(""), toOriginal: pieceMapper(pieces, original) };
}

function isHighSurrogate(unit) {
  return unit >= 0xd800 && unit <= 0xdbff;
}

// Matches are looked up in rising order, so the mapper walks the pieces forward and only
// falls back to a binary search when asked for an earlier position.
function pieceMapper(pieces, originalLength) {
  let index = 0;
  return (position) => {
    if (index >= pieces.length || pieces[index][0] > position) index = pieceIndexAt(pieces, position);
    while (index + 1 < pieces.length && pieces[index + 1][0] <= position) index += 1;
    if (index >= pieces.length) return originalLength;
    const [foldedStart, originalStart, foldedLength, originalPieceLength] = pieces[index];
    const offset = position - foldedStart;
    if (offset >= foldedLength) return originalStart + originalPieceLength;
    if (foldedLength === originalPieceLength) return originalStart + offset;
    return offset === 0 ? originalStart : -1;
  };
}

function pieceIndexAt(pieces, position) {
  let low = 0;
  let high = pieces.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (pieces[middle][0] <= position) low = middle;
    else high = middle - 1;
  }
  return low;
}

// One-entry memory of the last folded text: typing in the find field searches the same
// editor text again and again, and folding a long text is the expensive part.
let lastFold = { text: "", fold: foldCase("") };

function foldedHaystack(text) {
  if (lastFold.text !== text) lastFold = { text, fold: foldCase(text) };
  return lastFold.fold;
}

// What is searched for in what: folded copies unless the case matters.
function searchOperands(text, find, caseSensitive) {
  if (caseSensitive) return { haystack: text, needle: find, toOriginal: null };
  const { folded, toOriginal } = foldedHaystack(text);
  return { haystack: folded, needle: foldCase(find).folded, toOriginal };
}

/**
 * Every occurrence of `find` in `text`, from left to right and without overlaps, at positions
 * of `text`. Case-insensitive unless `caseSensitive`; the find text is taken literally.
 */
export function findMatches(text, find, caseSensitive) {
  if (find === "") return NO_MATCHES;
  const { haystack, needle, toOriginal } = searchOperands(text, find, caseSensitive);
  return toOriginal === null ? scan(haystack, needle) : scanMapped(haystack, needle, toOriginal);
}

/**
 * The same matches as `findMatches`, only counted at first. Finding the position of every
 * match costs more than twice the bare scan, while a keystroke in the find field needs the
 * count and the first match alone; the positions are found when a later match is asked for.
 */
export function countMatches(text, find, caseSensitive) {
  if (find === "") return NO_MATCHES;
  const { haystack, needle, toOriginal } = searchOperands(text, find, caseSensitive);
  if (toOriginal !== null) return scanMapped(haystack, needle, toOriginal);
  const count = countOccurrences(haystack, needle);
  let found = null;
  return {
    count,
    at(index) {
      if (index === 0 && count > 0) {
        const start = haystack.indexOf(needle);
        return [start, start + needle.length];
      }
      found ??= scan(haystack, needle);
      return found.at(index);
    },
  };
}

function countOccurrences(haystack, needle) {
  let count = 0;
  for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.length)) count += 1;
  return count;
}

// A growing list of positions in a typed array.
class Positions {
  constructor() {
    this.values = new Int32Array(1024);
    this.length = 0;
  }

  add(position) {
    if (this.length === this.values.length) {
      const grown = new Int32Array(this.values.length * 2);
      grown.set(this.values);
      this.values = grown;
    }
    this.values[this.length] = position;
    this.length += 1;
  }

  done() {
    return this.values.subarray(0, this.length);
  }
}

function scan(haystack, needle) {
  const starts = new Positions();
  for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.length)) {
    starts.add(at);
  }
  return matchList(starts.done(), null, needle.length);
}

function scanMapped(haystack, needle, toOriginal) {
  const starts = new Positions();
  const ends = new Positions();
  let from = 0;
  for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, from)) {
    const start = toOriginal(at);
    const end = toOriginal(at + needle.length);
    // A match that begins or ends inside one character's lower-case expansion is no match.
    if (start < 0 || end < 0) {
      from = at + 1;
    } else {
      starts.add(start);
      ends.add(end);
      from = at + needle.length;
    }
  }
  return matchList(starts.done(), ends.done(), 0);
}

/** `text` with every one of `matches` replaced by `replacement`. */
export function replaceMatches(text, matches, replacement) {
  const parts = [];
  let from = 0;
  for (let index = 0; index < matches.count; index++) {
    const [start, end] = matches.at(index);
    parts.push(text.slice(from, start), replacement);
    from = end;
  }
  parts.push(text.slice(from));
  return parts.join("");
}
