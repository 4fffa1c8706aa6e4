// A list that is one stop of the Tab key: the arrow keys, Home and End move within it.

const moves = {
  ArrowDown: (index, count) => Math.min(index + 1, count - 1),
  ArrowUp: (index) => Math.max(index - 1, 0),
  Home: () => 0,
  End: (index, count) => count - 1,
};

/**
 * The index of the entry that `key` moves to from the entry `index` of `count`, stopping at
 * either end; null for a key that does not move within the list.
 */
export function rovingTarget(key, index, count) {
  return Object.hasOwn(moves, key) && count > 0 ? moves[key](index, count) : null;
}
