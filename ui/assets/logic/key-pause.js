// Work that follows what is typed but need not follow every key: it is done once the keys
// pause, and at the latest a while after the first key it has not followed yet, so a long run
// of keys still shows its progress. In this engine a change of what the page shows can cost
// several times a keystroke, and the next key waits for it; in a pause it costs nothing.

export const PAUSE_MS = 50;
export const LATEST_MS = 300;

const systemClock = {
  now: () => performance.now(),
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (timer) => clearTimeout(timer),
};

/** A function to call on every key; `work` then runs as said above. */
export function whenKeysPause(work, clock = systemClock) {
  let timer = null;
  let due = null;
  const run = () => {
    timer = null;
    due = null;
    work();
  };
  return () => {
    const now = clock.now();
    due ??= now + LATEST_MS;
    if (timer !== null) clock.clearTimeout(timer);
    timer = clock.setTimeout(run, Math.min(PAUSE_MS, due - now));
  };
}
