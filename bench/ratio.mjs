// What every benchmark prints: medians, and each figure as a ratio against its baseline
// measured in the same run, with both figures beside it.

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/**
 * One line of the table: "what: 1.47x (553 vs 376 ms) (target <= 1.15)". `ours` and `base` are
 * lists of samples taken in turn; the figures are their medians, the ratio is the median of
 * the ratios of each pair, since the machine's load drifts between pairs more than within one.
 */
export function ratioRow(what, ours, base, { target, unit = "ms", digits = 0 } = {}) {
  const ratio = median(ours.map((value, i) => value / base[i]));
  const figures = `${median(ours).toFixed(digits)} vs ${median(base).toFixed(digits)} ${unit}`;
  const goal = target === undefined ? "" : ` (target <= ${target})`;
  console.log(`${what}: ${ratio.toFixed(2)}x (${figures})${goal}`);
  return ratio;
}
