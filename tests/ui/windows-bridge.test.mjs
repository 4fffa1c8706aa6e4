// The Windows page host's bridge script, run against a stand-in for the web view's message
// channel: an event the native side asks about is answered once the page's handlers are done.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import vm from "node:vm";

// As the build puts it together: the event delivery every page host's script shares, in place.
const script = readFileSync(new URL("../../src/windows/bridge.js", import.meta.url), "utf8").replace(
  "// @PAGE_EVENTS@",
  readFileSync(new URL("../../src/page/page_events.js", import.meta.url), "utf8"),
);

/** A page with the bridge injected: its `quillet` API, what it posted, and a way to send it messages. */
function page() {
  const posted = [];
  let onMessage;
  const webview = {
    postMessage: (text) => posted.push(text),
    addEventListener: (type, handler) => {
      if (type === "message") onMessage = handler;
    },
  };
  const window = { chrome: { webview }, console: { error() {} } };
  window.top = window;
  vm.runInNewContext(script, { window, Promise, Number, Map, Set, Object, JSON });
  return { quillet: window.quillet, posted, send: (data) => onMessage({ data }) };
}

const tick = () => new Promise((done) => setTimeout(done, 0));

test("an asked event is answered only once every handler has done with it, a failing one too", async () => {
  const { quillet, posted, send } = page();
  let finishSave;
  const saved = new Promise((done) => (finishSave = done));
  await quillet.listen("quitting", () => saved);
  await quillet.listen("quitting", () => {
    throw new Error("a handler that fails");
  });

  send({ event: "quitting", ask: 4 });
  await tick();
  assert.deepEqual(posted, [], "the save is still under way");
  finishSave();
  await tick();
  assert.deepEqual(posted, ["d4:"]);
});

test("an event that asks nothing is delivered without an answer", async () => {
  const { quillet, posted, send } = page();
  const heard = [];
  await quillet.listen("dock-collapsed", (message) => heard.push(message));
  send({ event: "dock-collapsed" });
  await tick();
  assert.deepEqual(heard.map(({ event, payload }) => [event, payload]), [["dock-collapsed", null]]);
  assert.deepEqual(posted, []);
});
