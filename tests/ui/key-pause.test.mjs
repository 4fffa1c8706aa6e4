// Work done when the keys pause, and at the latest a while into a long run of keys.
import assert from "node:assert/strict";
import { test } from "node:test";

import { LATEST_MS, PAUSE_MS, whenKeysPause } from "../../ui/assets/logic/key-pause.js";

// A clock whose time moves only when the test says so.
function fakeClock() {
  let time = 0;
  let timers = [];
  let nextId = 1;
  return {
    now: () => time,
    setTimeout(run, ms) {
      timers.push({ id: nextId, at: time + ms, run });
      return nextId++;
    },
    clearTimeout(id) {
      timers = timers.filter((timer) => timer.id !== id);
    },
    advanceTo(target) {
      for (;;) {
        const due = timers.filter((timer) => timer.at <= target).sort((a, b) => a.at - b.at)[0];
        if (due === undefined) break;
        timers = timers.filter((timer) => timer !== due);
        time = due.at;
        due.run();
      }
      time = target;
    },
  };
}

const keysEvery = (gap, until) => Array.from({ length: Math.floor(until / gap) + 1 }, (_, i) => i * gap);

test("the work runs once the keys pause, at the latest a while into a run of keys, and never after the last key is followed", () => {
  const cases = [
    { name: "one key", keys: [0], runs: [PAUSE_MS] },
    { name: "keys slower than the pause", keys: [0, 100, 200], runs: [PAUSE_MS, 100 + PAUSE_MS, 200 + PAUSE_MS] },
    { name: "a burst", keys: [0, 10, 20, 30], runs: [30 + PAUSE_MS] },
    {
      name: "a long run of fast keys",
      keys: keysEvery(10, 700),
      runs: [LATEST_MS, 2 * LATEST_MS, 700 + PAUSE_MS],
    },
  ];
  for (const c of cases) {
    const clock = fakeClock();
    const runs = [];
    const key = whenKeysPause(() => runs.push(clock.now()), clock);
    for (const at of c.keys) {
      clock.advanceTo(at);
      key();
    }
    clock.advanceTo(10_000);
    assert.deepEqual(runs, c.runs, c.name);
  }
});
