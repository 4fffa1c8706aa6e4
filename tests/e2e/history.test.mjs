import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";

import { startApp } from "./harness.mjs";

// Local time as the history file writes it ("%Y-%m-%d %H:%M:%S"); the program and this test
// share the time zone of the environment.
function localTimeText(millis) {
  const d = new Date(millis);
  const two = (n) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

const readHistory = (app) => (existsSync(app.historyFile) ? readFileSync(app.historyFile, "utf8") : null);

describe("snapshot history through the bridge", () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    assert.equal(await app?.stop(), 0);
  });

  test("listing with no history answers an empty list and creates only the data folder", async () => {
    assert.deepEqual(await app.invoke("list_history", {}), { ok: true, value: [] });
    assert.ok(existsSync(app.dataDir));
    assert.equal(readHistory(app), null);
  });

  test("save_snapshot appends the exact line and list_history answers that record", async () => {
    const before = Date.now();
    const saved = await app.invoke("save_snapshot", {
      payload: { action: "autosave", content: "Hello\nworld", find: "", replace: "", replace_count: 0 },
    });
    const after = Date.now();
    assert.equal(saved.ok, true, saved.error);
    const { id, time } = saved.value;
    assert.match(id, /^[1-9][0-9]{12}$/);
    assert.ok(Number(id) >= before && Number(id) <= after, `${id} outside ${before}..${after}`);
    assert.ok(time >= localTimeText(before) && time <= localTimeText(after), time);
    assert.equal(
      readHistory(app),
      `{"id":"${id}","time":"${time}","action":"autosave","title":"Hello world","line_count":2,"char_count":11,` +
        `"find":"","replace":"","replace_count":0,"content":"Hello\\nworld"}\n`,
    );
    assert.deepEqual(await app.invoke("list_history", { ignored: true }), { ok: true, value: [saved.value] });
  });

  test("payloads are decoded strictly; a refused one stores nothing", async () => {
    const fields = { action: "replace", content: "日本語😀\t\u0001", find: "a", replace: "b", replace_count: 2 };
    const cases = [
      { name: "missing field", payload: { ...fields, replace_count: undefined }, ok: false },
      { name: "count as a string", payload: { ...fields, replace_count: "2" }, ok: false },
      { name: "negative count", payload: { ...fields, replace_count: -1 }, ok: false },
      { name: "null text", payload: { ...fields, find: null }, ok: false },
      { name: "null payload", payload: null, ok: false },
      { name: "extra key", payload: { ...fields, note: "x" }, ok: true },
      { name: "array of five", payload: Object.values(fields), ok: true },
    ];
    for (const c of cases) {
      const fileBefore = readHistory(app);
      const answer = await app.invoke("save_snapshot", { payload: c.payload });
      assert.equal(answer.ok, c.ok, `${c.name}: ${answer.error}`);
      if (!c.ok) {
        assert.match(answer.error, /argument `payload` of command `save_snapshot`/, c.name);
        assert.equal(readHistory(app), fileBefore, c.name);
        continue;
      }
      assert.equal(answer.value.char_count, 6, c.name);
      assert.equal(answer.value.content, fields.content, c.name);
      const lastLine = readHistory(app).trimEnd().split("\n").at(-1);
      assert.ok(lastLine.endsWith(`"replace_count":2,"content":"日本語😀\\t\\u0001"}`), lastLine);
      const listed = await app.invoke("list_history");
      assert.deepEqual(listed.value[0], answer.value, c.name);
    }
  });

  test("answers of several hundred kilobytes arrive whole, in every script", async () => {
    const content = "日本語😀 \"quoted\" back\\slash\t\u0001 line\n".repeat(12000);
    const saved = await app.invoke("save_snapshot", {
      payload: { action: "paste", content, find: "", replace: "", replace_count: 0 },
    });
    assert.equal(saved.ok, true, saved.error);
    assert.equal(saved.value.content, content);
    const listed = await app.invoke("list_history");
    assert.equal(listed.ok, true, listed.error);
    assert.deepEqual(listed.value[0], saved.value);
  });
});
