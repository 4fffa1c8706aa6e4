// Injected before the page's own scripts: the page's only way to the native side.
(() => {
  "use strict";
  // Injected into the main frame only: a message without it comes from another frame.
  const frameKey = "@FRAME_KEY@";
  // Bound now, so that nothing the page does later sees the key go by.
  const keyed = (handler) => {
    const post = handler.postMessage.bind(handler);
    return { postMessage: (message) => post(frameKey + message) };
  };
  const commands = keyed(window.webkit.messageHandlers.quillet);
  const services = keyed(window.webkit.messageHandlers.quilletShell);
  const listeners = new Map();

  // The reply is the answer's value itself, parsed on the native side; a refusal is its text.
  const answered = (reply) =>
    reply.catch((error) => {
      throw typeof error === "string" ? error : String(error?.message ?? error);
    });
  const post = (cmd, args) => answered(commands.postMessage(JSON.stringify({ cmd, args: args ?? {} })));

  // Settles once every handler has done with the event, its promise included: the native side
  // learns so that the page answers, and when a last save asked for before quitting is done.
  const deliver = (event) =>
    Promise.allSettled(
      [...(listeners.get(event) ?? [])].map(async (handler) => handler({ event, payload: null })),
    ).then((outcomes) => {
      for (const outcome of outcomes) if (outcome.status === "rejected") console.error(outcome.reason);
      return true;
    });

  const api = {
    invoke: (command, args) => post(command, args),
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      const entry = (message) => handler(message);
      listeners.get(event).add(entry);
      return Promise.resolve(() => listeners.get(event)?.delete(entry));
    },
    startDragging: () => answered(services.postMessage("start-dragging")),
    toggleMaximize: () => answered(services.postMessage("toggle-maximize")),
    readClipboardText: () => answered(services.postMessage("read-clipboard-text")),
  };
  Object.defineProperty(api, "__deliver", { value: deliver });
  // The engine's own first-contentful-paint mark: the first frame with content on screen,
  // sent as milliseconds since the Unix epoch.
  new PerformanceObserver((entries, observer) => {
    const [painted] = entries.getEntriesByName("first-contentful-paint");
    if (!painted) return;
    observer.disconnect();
    services.postMessage("first-paint " + (performance.timeOrigin + painted.startTime)).catch(() => {});
  }).observe({ type: "paint", buffered: true });
  Object.freeze(api);
  Object.defineProperty(window, "quillet", { value: api, enumerable: true });
})();
