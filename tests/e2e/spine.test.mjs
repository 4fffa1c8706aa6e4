import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { after, before, describe, test } from "node:test";

import { freshHome, quilletBinary, startApp, waitFor } from "./harness.mjs";

describe("the main window", () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    assert.equal(await app?.stop(), 0);
  });

  test("opens titled Quillet at 900 × 620, always on top, with a taskbar entry", async () => {
    const geometry = await waitFor(async () => {
      const g = await app.geometry();
      return g.mapped && g.width === 900 && g.height === 620 ? g : null;
    }, { what: "a mapped 900 × 620 window" });
    assert.equal(geometry.width, 900);
    assert.match(await app.xprop("WM_NAME"), /"Quillet"/);
    const state = await waitFor(async () => {
      const s = await app.xprop("_NET_WM_STATE");
      return s.includes("_NET_WM_STATE_ABOVE") ? s : null;
    }, { what: "_NET_WM_STATE_ABOVE" });
    assert.doesNotMatch(state, /_NET_WM_STATE_SKIP_TASKBAR/);
  });

  test("refuses to be resized below 620 × 420", async () => {
    const hints = await app.xprop("WM_NORMAL_HINTS");
    assert.match(hints, /program specified minimum size: 620 by 420/);
    await app.x("xdotool", "windowsize", await app.windowId(), 300, 200);
    const geometry = await waitFor(async () => {
      const g = await app.geometry();
      return g.width !== 900 || g.height !== 620 ? g : null;
    }, { what: "the window to react to the resize", timeoutMs: 3000 }).catch(() => app.geometry());
    assert.ok(geometry.width >= 620 && geometry.height >= 420, JSON.stringify(geometry));
    await app.x("xdotool", "windowsize", await app.windowId(), 900, 620);
  });

  test("shows the page from the embedded files, with its style sheet and script module", async () => {
    const page = await app.driver.executeScript(`return {
      url: location.href,
      title: document.title,
      sheets: document.styleSheets.length,
      scripts: [...document.scripts].map((s) => s.type),
    }`);
    assert.equal(page.url, "quillet://app/index.html");
    assert.equal(page.title, "Quillet");
    assert.ok(page.sheets >= 1);
    assert.ok(page.scripts.includes("module"));
    const missing = await app.driver.executeAsyncScript(
      "const done = arguments[0]; fetch('/no/such/file.js').then((r) => done(r.status), (e) => done(String(e)));",
    );
    assert.equal(missing, 404);
  });

  test("answers commands, and refuses unknown names and bad arguments with the bridge's errors", async () => {
    const cases = [
      { command: "set_pinned", args: { pinned: true }, expect: { ok: true, value: null } },
      { command: "set_pinned", args: { pinned: true, force: 1 }, expect: { ok: true, value: null } },
      { command: "no_such_command", args: {}, error: /command `no_such_command` not found/ },
      { command: "Set_Pinned", args: { pinned: true }, error: /not found/ },
      { command: "set_pinned", args: {}, error: /missing argument `pinned` of command `set_pinned`/ },
      { command: "set_pinned", args: { pinned: "true" }, error: /invalid argument `pinned` of command `set_pinned`/ },
    ];
    for (const c of cases) {
      const answer = await app.invoke(c.command, c.args);
      if (c.expect) assert.deepEqual(answer, c.expect, c.command);
      else {
        assert.equal(answer.ok, false, `${c.command} ${JSON.stringify(c.args)}`);
        assert.match(answer.error, c.error);
      }
    }
    assert.match(await app.xprop("_NET_WM_STATE"), /_NET_WM_STATE_ABOVE/);
  });

  test("answers malformed messages with an error and keeps running", async () => {
    const answers = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      const post = (message) => window.webkit.messageHandlers.quillet.postMessage(message)
        .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
      Promise.all([
        post(42),
        post("not json"),
        post(JSON.stringify({ args: {} })),
        post(JSON.stringify({ cmd: "set_pinned", args: [] })),
        post("[".repeat(200000)),
      ]).then(done);`);
    for (const answer of answers) assert.equal(answer.ok, false, JSON.stringify(answer));
    assert.deepEqual(await app.invoke("set_pinned", { pinned: true }), { ok: true, value: null });
  });

  test("delivers native events to every listener until it stops listening", async () => {
    await app.driver.executeAsyncScript(`
      const done = arguments[0];
      window.__heard = { kept: 0, dropped: 0 };
      Promise.all([
        window.quillet.listen("close-choice-requested", () => window.__heard.kept++),
        window.quillet.listen("close-choice-requested", () => window.__heard.dropped++),
      ]).then(([, unlisten]) => { unlisten(); done(); });`);
    await app.x("wmctrl", "-i", "-c", await app.windowId());
    await waitFor(async () => (await app.driver.executeScript("return window.__heard.kept")) === 1, {
      what: "close-choice-requested",
    });
    assert.deepEqual(await app.driver.executeScript("return window.__heard"), { kept: 1, dropped: 0 });
    assert.equal(app.exitStatus(), null, "the window must stay open");
  });

  test("answers only its main frame, and its page runs no script but its own files", async () => {
    const seen = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      const frame = document.createElement("iframe");
      document.body.append(frame);
      const handler = frame.contentWindow?.webkit?.messageHandlers?.quillet;
      const fromFrame = handler
        ? handler.postMessage(JSON.stringify({ cmd: "set_pinned", args: { pinned: false } }))
            .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }))
        : Promise.resolve({ ok: false, error: "the frame has no handler" });
      const inline = document.createElement("script");
      inline.textContent = "window.__inlineRan = true";
      document.head.append(inline);
      fromFrame.then((answer) => {
        frame.remove();
        done({ answer, inlineRan: window.__inlineRan === true });
      });`);
    assert.equal(seen.answer.ok, false, JSON.stringify(seen.answer));
    assert.equal(seen.inlineRan, false, "an inline script ran");
    assert.match(await app.xprop("_NET_WM_STATE"), /_NET_WM_STATE_ABOVE/, "the frame's call changed the window");
    assert.deepEqual(await app.invoke("set_pinned", { pinned: true }), { ok: true, value: null });
  });

  test("stays on its own page when a link or a script points elsewhere", async () => {
    await app.driver.executeScript(`
      const link = document.createElement("a");
      link.href = "https://example.invalid/";
      link.target = "_blank";
      document.body.append(link);
      link.click();
      link.removeAttribute("target");
      link.click();
      window.open("file:///etc/passwd");`);
    await new Promise((done) => setTimeout(done, 500));
    assert.equal(await app.driver.executeScript("return location.href"), "quillet://app/index.html");
    assert.equal((await app.driver.getAllWindowHandles()).length, 1);
  });
});

test("exits with 101 and says why when there is no display", () => {
  const env = { ...process.env, HOME: freshHome() };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const result = spawnSync(quilletBinary, [], { env, encoding: "utf8", timeout: 20000 });
  assert.equal(result.status, 101);
  assert.match(result.stderr, /^error while running Quillet: /);
});
