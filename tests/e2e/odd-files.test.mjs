// History files as odd machines have them: each command is answered promptly with the right
// text, nothing answered as saved is lost, and the program keeps answering.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import {
  closeSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readFileSync,
  readSync,
  rmSync,
  statSync,
  symlinkSync,
  writeFileSync,
  writeSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { historyLine, startApp, waitFor } from "./harness.mjs";

// Generous beside the one second a user waits at most, yet far below the hang it guards
// against (the lock below is held for a minute, a named pipe for ever).
const PROMPT_MS = 5000;
const LINE_LIMIT = 16 * 1024 * 1024;

const payload = (content) => ({ payload: { action: "manual", content, find: "", replace: "", replace_count: 0 } });
const mode = (path) => statSync(path).mode & 0o777;

describe("odd history files", () => {
  let app;
  let outside;
  const holders = [];

  before(async () => {
    app = await startApp();
    outside = mkdtempSync(join(tmpdir(), "quillet-outside-"));
  });
  after(async () => {
    // flock runs `sleep` as a child of its own: the whole group goes.
    for (const holder of holders) {
      try {
        process.kill(-holder.pid, "SIGKILL");
      } catch {
        // Already gone.
      }
    }
    rmSync(outside, { recursive: true, force: true });
    assert.equal(await app?.stop(), 0);
  });

  async function timed(command, args) {
    const started = Date.now();
    const answer = await app.invoke(command, args);
    const took = Date.now() - started;
    assert.ok(took < PROMPT_MS, `${command} took ${took} ms`);
    return answer;
  }

  // Another program holding the file's lock, as `flock -x history.jsonl sleep 60` does.
  async function lockedByAnotherProgram(file) {
    writeFileSync(file, "");
    const holder = spawn("flock", ["-x", file, "sleep", "60"], { stdio: "ignore", detached: true });
    holders.push(holder);
    await waitFor(() => spawnSync("flock", ["-n", "-x", file, "true"]).status !== 0, { what: "the lock to be held" });
  }

  const cases = [
    {
      name: "a named pipe",
      arrange: (file) => spawnSync("mkfifo", [file]),
      save: /^无法写入历史记录: it is a named pipe \(FIFO\), not a regular file$/,
      list: /^无法读取历史记录: it is a named pipe \(FIFO\), not a regular file$/,
    },
    {
      name: "a folder",
      arrange: (file) => mkdirSync(file),
      save: /^无法写入历史记录: Is a directory$/,
      list: /^无法读取历史记录: Is a directory$/,
    },
    {
      name: "a link to /dev/null",
      arrange: (file) => symlinkSync("/dev/null", file),
      save: /^无法写入历史记录: it is a device, not a regular file$/,
      list: /^无法读取历史记录: it is a device, not a regular file$/,
    },
    {
      name: "a link to a regular file",
      arrange: (file) => {
        writeFileSync(join(outside, "kept.jsonl"), "");
        symlinkSync(join(outside, "kept.jsonl"), file);
      },
      saved: () => join(outside, "kept.jsonl"),
    },
    { name: "a file another program holds locked", arrange: lockedByAnotherProgram },
    {
      name: "a file without line feeds, larger than a line may be",
      arrange: (file) => writeFileSync(file, "x".repeat(LINE_LIMIT + 1)),
    },
    {
      name: "a file others can read",
      arrange: (file) => writeFileSync(file, "", { mode: 0o644 }),
      after: (file) => assert.equal(mode(file), 0o600),
    },
  ];

  for (const c of cases) {
    test(`${c.name}: answered promptly, nothing answered as saved is lost`, async () => {
      const file = app.historyFile;
      rmSync(file, { recursive: true, force: true });
      mkdirSync(app.dataDir, { recursive: true });
      await c.arrange(file);

      const saved = await timed("save_snapshot", payload(`kept in ${c.name}`));
      const listed = await timed("list_history");
      if (c.save) {
        assert.equal(saved.ok, false, "nothing may be answered as saved");
        assert.match(saved.error, c.save);
        assert.equal(listed.ok, false);
        assert.match(listed.error, c.list);
      } else {
        assert.equal(saved.ok, true, saved.error);
        assert.equal(listed.ok, true, listed.error);
        assert.deepEqual(listed.value[0], saved.value, "the saved record is listed first");
        const line = readFileSync(c.saved?.() ?? file, "utf8").split("\n").at(-2);
        assert.deepEqual(JSON.parse(line), saved.value);
      }
      await c.after?.(file);
      assert.deepEqual(await timed("get_autostart_enabled"), { ok: true, value: false }, "still answering");
      rmSync(file, { recursive: true, force: true });
    });
  }
});

describe("a history longer than the page can take in", () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    assert.equal(await app?.stop(), 0);
  });

  // 500 records of 4.5 MB: a listing of over 2 GiB, more characters than the engine holds in
  // one text.
  test("listing it is refused with the reason, saving still works, and the program keeps answering", async () => {
    mkdirSync(app.dataDir, { recursive: true });
    const line = historyLine({ time: "2025-01-05 14:05:09", action: "paste", title: "long", content: "x".repeat(4.5 * 1024 * 1024) });
    const file = openSync(app.historyFile, "w", 0o600);
    try {
      for (let i = 0; i < 500; i++) writeSync(file, line + "\n");
    } finally {
      closeSync(file);
    }
    // Reading and writing out over 2 GiB takes tens of seconds on a loaded machine.
    await app.driver.manage().setTimeouts({ script: 300000 });
    try {
      const listed = await app.invoke("list_history");
      assert.equal(listed.ok, false);
      assert.match(listed.error, /^bridge: the answer is too large for the page: 2\d{3} MiB, more than 2047 MiB$/);
      const saved = await app.invoke("save_snapshot", payload("kept beside a long history"));
      assert.equal(saved.ok, true, saved.error);
      const tail = Buffer.alloc(4096);
      const reading = openSync(app.historyFile, "r");
      try {
        readSync(reading, tail, 0, tail.length, statSync(app.historyFile).size - tail.length);
      } finally {
        closeSync(reading);
      }
      assert.equal(JSON.parse(tail.toString("utf8").split("\n").at(-2)).content, "kept beside a long history");
      assert.deepEqual(await app.invoke("get_autostart_enabled"), { ok: true, value: false }, "still answering");
    } finally {
      rmSync(app.historyFile, { force: true });
    }
  });
});

describe("a new history", () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    assert.equal(await app?.stop(), 0);
  });

  test("is for its owner alone: the file 0600, the folders made for it 0700", async () => {
    const saved = await app.invoke("save_snapshot", payload("a password, perhaps"));
    assert.equal(saved.ok, true, saved.error);
    assert.equal(mode(app.historyFile), 0o600);
    assert.equal(mode(app.dataDir), 0o700);
    assert.equal(mode(app.env.XDG_DATA_HOME), 0o700);
  });
});
