// The Windows page's host in Chromium: first its native half alone, line by line as the relay
// speaks to it, then the page in Chromium behind the Windows bridge script.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, test } from "node:test";

import { pageHostBinary, startChromium } from "./chromium.mjs";
import { waitFor } from "./harness.mjs";
import { click, press } from "./page-tools.mjs";

describe("the native half of the page's host in Chromium", () => {
  let host;
  let lines;
  let dataDir;
  before(() => {
    dataDir = mkdtempSync(join(tmpdir(), "quillet-page-host-"));
    host = spawn(pageHostBinary, [dataDir], { stdio: ["pipe", "pipe", "inherit"] });
    lines = [];
    createInterface({ input: host.stdout }).on("line", (line) => lines.push(JSON.parse(line)));
  });
  after(() => {
    if (host.exitCode === null) host.kill();
  });

  /** Sends `line`; answers the first message from now on that `matches`. */
  const exchange = (line, matches, what) => {
    const from = lines.length;
    host.stdin.write(line + "\n");
    return waitFor(() => lines.slice(from).find(matches), { timeoutMs: 5000, what });
  };
  const answerTo = (id, frame) => exchange(frame, (m) => m.post?.id === id, `the answer to ${frame}`).then((m) => m.post);

  test("answers our origin from the page files with their type and policy, and refuses the rest", async () => {
    const cases = [
      { url: "http://quillet.localhost/index.html", status: 200, type: "text/html; charset=utf-8", body: /^<!doctype html>/i },
      { url: "http://quillet.localhost/assets/main.js", status: 200, type: "text/javascript; charset=utf-8", body: /export/ },
      { url: "http://quillet.localhost/assets/nothing.js", status: 404, type: "text/plain", body: /^not found$/ },
      { url: "https://example.com/", status: 403, headers: "", body: /^$/ },
    ];
    for (const [index, c] of cases.entries()) {
      const key = `r${index}`;
      const answer = await exchange(`!request ${key} ${c.url}`, (m) => m.response === key, c.url);
      assert.equal(answer.status, c.status, c.url);
      assert.match(Buffer.from(answer.body, "base64").toString("utf8"), c.body, c.url);
      if (c.type) assert.match(answer.headers, new RegExp(`^Content-Type: ${c.type.replace(/[;]/g, "\\$&")}(\r\n|$)`), c.url);
      else assert.equal(answer.headers, c.headers, c.url);
      assert.equal(answer.headers.includes("Content-Security-Policy: default-src 'self'"), c.status === 200, c.url);
    }
  });

  test("serves the command table with the history in its folder, and the window services", async () => {
    const save = { cmd: "save_snapshot", args: { payload: { action: "manual", content: "kept", find: "", replace: "", replace_count: 0 } } };
    const saved = await answerTo(1, `c1:${JSON.stringify(save)}`);
    assert.equal(saved.ok.content, "kept");
    const listed = await answerTo(2, `c2:${JSON.stringify({ cmd: "list_history", args: {} })}`);
    assert.deepEqual(listed.ok, [saved.ok]);
    assert.equal(JSON.parse(readFileSync(join(dataDir, "history.jsonl"), "utf8")).content, "kept");
    assert.match((await answerTo(3, `c3:${JSON.stringify({ cmd: "nothing", args: {} })}`)).error, /command `nothing` not found/);
    host.stdin.write(`!clipboard ${JSON.stringify("from the clipboard")}\n`);
    assert.deepEqual(await answerTo(4, "s4:read-clipboard-text"), { id: 4, ok: "from the clipboard" });
    assert.match((await answerTo(5, "s5:no-such-service")).error, /no such window service/);
  });

  test("holds events until the page has loaded, and a quit waits for the page's last save", async () => {
    host.stdin.write("!navigating\n!emit tray-expand-requested\n");
    const held = lines.length;
    const loaded = await exchange("!loaded", (m) => m.post?.event, "the held event");
    assert.deepEqual(loaded.post, { event: "tray-expand-requested" });
    assert.equal(lines.length, held + 1);
    const asked = await exchange("!close", (m) => m.post?.event, "the close question");
    assert.deepEqual(asked.post, { event: "close-choice-requested" });
    const quitting = await exchange(`c9:${JSON.stringify({ cmd: "close_app", args: {} })}`, (m) => m.post?.event, "quitting");
    assert.equal(quitting.post.event, "quitting");
    const ended = exchange(`d${quitting.post.ask}:`, (m) => m.ended, "the end");
    assert.deepEqual(await ended, { ended: true });
    await waitFor(() => host.exitCode === 0, { what: "the program to exit with 0" });
  });
});

describe("the Windows page in Chromium", () => {
  let app;
  before(async () => {
    app = await startChromium();
  });
  after(async () => {
    await app?.stop();
  });

  test("shows the page from our origin with its one script, and nothing runs but its own files", async () => {
    assert.equal(app.log(), "", "console errors while loading");
    const page = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      const scripts = [...document.scripts].map((s) => s.type);
      const inline = document.createElement("script");
      inline.textContent = "window.__inlineRan = true";
      document.head.append(inline);
      Promise.all([fetch("/no/such/file.js").then((r) => r.status), fetch("http://example.com/").then((r) => r.status, () => "refused")])
        .then(([missing, elsewhere]) => done({
          url: location.href,
          scripts,
          api: Object.isFrozen(window.quillet) && Object.keys(window.quillet),
          missing, elsewhere, inlineRan: window.__inlineRan === true,
        }));`);
    assert.deepEqual(page, {
      url: "http://quillet.localhost/index.html",
      scripts: ["module"],
      api: ["invoke", "listen", "startDragging", "toggleMaximize", "readClipboardText"],
      missing: 404,
      elsewhere: "refused",
      inlineRan: false,
    });
  });

  test("answers commands, and refuses unknown names and bad arguments with the bridge's errors", async () => {
    const cases = [
      { command: "set_pinned", args: { pinned: true }, expect: { ok: true, value: null } },
      { command: "no_such_command", args: {}, error: /command `no_such_command` not found/ },
      { command: "set_pinned", args: { pinned: "true" }, error: /invalid argument `pinned` of command `set_pinned`/ },
    ];
    for (const c of cases) {
      const answer = await app.invoke(c.command, c.args);
      if (c.expect) assert.deepEqual(answer, c.expect, c.command);
      else assert.match(answer.error, c.error, c.command);
    }
  });

  test("delivers native events to the page's listeners", async () => {
    await app.driver.executeAsyncScript(`
      const done = arguments[0];
      window.__heard = 0;
      window.quillet.listen("close-choice-requested", () => window.__heard++).then(() => done());`);
    app.emit("close-choice-requested");
    await waitFor(async () => (await app.driver.executeScript("return window.__heard")) === 1, { what: "the event" });
    // The page opened its close dialog on it; the next test starts without.
    await press(app, "ESCAPE");
  });

  test("gives a Windows screen reader every control named, the statuses live, the pin as a toggle and modal dialogs", async () => {
    const controls = new Set(["button", "textbox", "searchbox", "checkbox", "combobox", "listbox", "option", "link", "switch"]);
    const unnamed = (tree) => tree.filter((node) => controls.has(node.role) && !node.name.trim()).map((node) => node.id || node.role);
    const node = (tree, id) => tree.find((entry) => entry.id === id);
    const page = await app.accessibilityTree();
    assert.deepEqual(unnamed(page), []);
    for (const id of ["saveState", "stats", "matches"]) {
      assert.deepEqual([node(page, id)?.role, node(page, id)?.properties.live], ["status", "polite"], id);
    }
    assert.deepEqual([node(page, "pinBtn")?.role, node(page, "pinBtn")?.properties.pressed], ["button", "true"]);
    const dialogs = [
      { name: "settings", open: () => click(app, "settingsBtn") },
      { name: "close", open: () => app.emit("close-choice-requested") },
    ];
    const dialogIn = async () => (await app.accessibilityTree()).filter((entry) => entry.role === "dialog");
    for (const dialog of dialogs) {
      await dialog.open();
      const [shown] = await waitFor(async () => (await dialogIn()).length === 1 && dialogIn(), { what: `the ${dialog.name} dialog` });
      assert.equal(shown.properties.modal, true, dialog.name);
      assert.notEqual(shown.name, "", dialog.name);
      assert.deepEqual(unnamed(await app.accessibilityTree()), [], dialog.name);
      await press(app, "ESCAPE");
      await waitFor(async () => (await dialogIn()).length === 0, { what: `the ${dialog.name} dialog to close` });
    }
  });
});
