// Injected into every document before its own scripts: the page's only way to the native
// side. It acts in the top-level document only; the native side answers only the program's own
// page. Calls go out as "<kind><id>:<body>" texts and come back as values in
// {"id", "ok" | "error"}; events arrive as {"event"}, and one that asks with {"event", "ask"}
// is answered "d<ask>:" once every handler has done with it (a last save before quitting).
(() => {
  "use strict";
  if (window !== window.top || !window.chrome?.webview) return;
  const webview = window.chrome.webview;
  // Bound now, so that nothing the page does later sees the calls go by.
  const postMessage = webview.postMessage.bind(webview);
  const waiting = new Map();
  let lastId = 0;

  const call = (kind, body) =>
    new Promise((resolve, reject) => {
      const id = ++lastId;
      waiting.set(id, { resolve, reject });
      postMessage(`${kind}${id}:${body}`);
    });

  // @PAGE_EVENTS@

  webview.addEventListener("message", ({ data }) => {
    if (typeof data?.event === "string") {
      const done = deliver(data.event);
      if (Number.isSafeInteger(data.ask)) done.then(() => postMessage(`d${data.ask}:`));
      return;
    }
    const caller = waiting.get(data?.id);
    if (!caller) return;
    waiting.delete(data.id);
    if ("error" in data) caller.reject(data.error);
    else caller.resolve(data.ok);
  });

  const api = {
    invoke: (command, args) => call("c", JSON.stringify({ cmd: command, args: args ?? {} })),
    listen,
    startDragging: () => call("s", "start-dragging"),
    toggleMaximize: () => call("s", "toggle-maximize"),
    readClipboardText: () => call("s", "read-clipboard-text"),
  };
  Object.freeze(api);
  Object.defineProperty(window, "quillet", { value: api, enumerable: true });
})();
