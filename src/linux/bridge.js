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

  // The reply is the answer's value itself, parsed on the native side; a refusal is its text.
  const answered = (reply) =>
    reply.catch((error) => {
      throw typeof error === "string" ? error : String(error?.message ?? error);
    });
  const post = (cmd, args) => answered(commands.postMessage(JSON.stringify({ cmd, args: args ?? {} })));

  // @PAGE_EVENTS@

  const api = {
    invoke: (command, args) => post(command, args),
    listen,
    startDragging: () => answered(services.postMessage("start-dragging")),
    toggleMaximize: () => answered(services.postMessage("toggle-maximize")),
    readClipboardText: () => answered(services.postMessage("read-clipboard-text")),
    announce: (text) => answered(services.postMessage("announce " + text)),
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
