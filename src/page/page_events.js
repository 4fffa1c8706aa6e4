// The page's event listeners, the same in the bridge script of every page host: each is built
// with this file in place of its "@PAGE_EVENTS@" line.
const listeners = new Map();

// Settles once every handler has done with the event, its promise included: the native side
// learns so when it asked (a last save before quitting).
const deliver = (event) =>
  Promise.allSettled(
    [...(listeners.get(event) ?? [])].map(async (handler) => handler({ event, payload: null })),
  ).then((outcomes) => {
    for (const outcome of outcomes) if (outcome.status === "rejected") console.error(outcome.reason);
    return true;
  });

const listen = (event, handler) => {
  if (!listeners.has(event)) listeners.set(event, new Set());
  const entry = (message) => handler(message);
  listeners.get(event).add(entry);
  return Promise.resolve(() => listeners.get(event)?.delete(entry));
};
