import assert from "node:assert/strict";
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  realpathSync,
  renameSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { quilletBinary, run, startApp } from "./harness.mjs";

describe("launch at sign-in through the page's commands", () => {
  let app;
  let autostartDir;
  let entry;
  // The program reports its executable as the kernel resolves it.
  const executable = realpathSync(quilletBinary);
  const written = `[Desktop Entry]\nType=Application\nName=Quillet\nExec="${executable}"\n`;

  const ask = () => app.invoke("get_autostart_enabled");
  const turn = (enabled) => app.invoke("set_autostart_enabled", { enabled });

  before(async () => {
    app = await startApp();
    autostartDir = join(app.env.XDG_CONFIG_HOME, "autostart");
    entry = join(autostartDir, "quillet.desktop");
  });
  after(async () => {
    assert.equal(await app?.stop(), 0);
  });

  test("is off for a new user, and switching it on writes a valid entry that reads back on", async () => {
    assert.match(executable, /^[\w/.-]+$/, "the expected Exec line below assumes a path without escapes");
    assert.deepEqual(await ask(), { ok: true, value: false });
    assert.equal(existsSync(autostartDir), false);

    assert.deepEqual(await turn(true), { ok: true, value: true });
    assert.equal(readFileSync(entry, "utf8"), written);
    await run("desktop-file-validate", [entry]);
    assert.deepEqual(await ask(), { ok: true, value: true });
  });

  test("reads off when the entry is switched off or names another program, until switched on again", async () => {
    const cases = [
      { name: "hidden", text: `${written}Hidden=true\n` },
      { name: "off in GNOME", text: `${written}X-GNOME-Autostart-enabled=false\n` },
      { name: "moved program", text: written.replace(executable, `${executable}-old`) },
      { name: "unquoted", text: written.replace(`"${executable}"`, executable) },
    ];
    for (const c of cases) {
      writeFileSync(entry, c.text);
      assert.deepEqual(await ask(), { ok: true, value: false }, c.name);
      assert.deepEqual(await turn(true), { ok: true, value: true }, c.name);
      assert.equal(readFileSync(entry, "utf8"), written, c.name);
    }
  });

  test("switching off removes the entry, and switching off again still succeeds", async () => {
    assert.deepEqual(await turn(false), { ok: true, value: false });
    assert.equal(existsSync(entry), false);
    assert.deepEqual(await turn(false), { ok: true, value: false });
    assert.deepEqual(await ask(), { ok: true, value: false });
  });

  test("refuses a missing or mistyped argument with the bridge's error", async () => {
    const missing = await app.invoke("set_autostart_enabled", {});
    assert.equal(missing.ok, false);
    assert.match(missing.error, /missing argument `enabled` of command `set_autostart_enabled`/);
    const mistyped = await app.invoke("set_autostart_enabled", { enabled: "yes" });
    assert.equal(mistyped.ok, false);
    assert.match(mistyped.error, /invalid argument `enabled`/);
  });

  test("reports why it cannot switch on when the autostart folder cannot be made, and keeps what is there", async () => {
    rmSync(autostartDir, { recursive: true, force: true });
    writeFileSync(autostartDir, "not a folder");

    const answer = await turn(true);
    assert.equal(answer.ok, false);
    assert.match(answer.error, /^无法打开开机启动设置: .+/);
    assert.equal(readFileSync(autostartDir, "utf8"), "not a folder");
    assert.deepEqual(await ask(), { ok: true, value: false });
  });
});

describe("launch at sign-in from a program file that changes while it runs", () => {
  let app;
  let folder;
  let program;
  const entryOf = (app) => join(app.env.XDG_CONFIG_HOME, "autostart", "quillet.desktop");
  const ask = () => app.invoke("get_autostart_enabled");
  const turn = (enabled) => app.invoke("set_autostart_enabled", { enabled });

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "quillet-installed-"));
    program = join(folder, "quillet");
    copyFileSync(quilletBinary, program);
    chmodSync(program, 0o755);
    app = await startApp({ env: { QUILLET_BINARY: program } });
  });
  after(async () => {
    try {
      assert.equal(await app?.stop(), 0);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test("replaced as a package upgrade does it: still reads on, and switching on writes the real path", async () => {
    assert.deepEqual(await turn(true), { ok: true, value: true });
    const written = readFileSync(entryOf(app), "utf8");
    assert.match(written, new RegExp(`^Exec="${program}"$`, "m"));

    // A new file beside it, renamed over it: the running program's file has no name left.
    copyFileSync(quilletBinary, `${program}.new`);
    chmodSync(`${program}.new`, 0o755);
    renameSync(`${program}.new`, program);

    assert.deepEqual(await ask(), { ok: true, value: true });
    assert.deepEqual(await turn(true), { ok: true, value: true });
    assert.equal(readFileSync(entryOf(app), "utf8"), written);
  });

  test("removed with nothing in its place: both commands say the program's path is unknown", async () => {
    rmSync(program);
    for (const answer of [await ask(), await turn(true)]) {
      assert.equal(answer.ok, false);
      assert.match(answer.error, /^无法获取程序路径: .+/);
    }
  });
});

describe("error texts reach the page whole and as valid UTF-8", () => {
  let app;
  let folder;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "quillet-latin1-"));
    // A folder whose name is Latin-1, not UTF-8; the program starts through a link to it.
    const latin1 = Buffer.concat([Buffer.from(`${folder}/caf`), Buffer.from([0xe9])]);
    mkdirSync(latin1);
    const program = Buffer.concat([latin1, Buffer.from("/quillet")]);
    copyFileSync(quilletBinary, program);
    chmodSync(program, 0o755);
    symlinkSync(program, join(folder, "quillet"));
    app = await startApp({ env: { QUILLET_BINARY: join(folder, "quillet") } });
  });
  after(async () => {
    try {
      assert.equal(await app?.stop(), 0);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test("a system text about a path that is not UTF-8 arrives with U+FFFD for its stray byte", async () => {
    const answer = await app.invoke("get_autostart_enabled");
    assert.equal(answer.ok, false);
    assert.ok(answer.error.startsWith("无法获取程序路径: "), answer.error);
    assert.ok(answer.error.includes(`${folder}/caf\uFFFD/quillet`), answer.error);
  });

  test("a text holding NUL arrives whole", async () => {
    const answer = await app.invoke("no\u0000such");
    assert.deepEqual(answer, { ok: false, error: "bridge: command `no\uFFFDsuch` not found" });
  });

  test("a payload the parser cannot read gets the bridge's argument error naming it", async () => {
    const cases = [
      { name: "a lone surrogate", payload: { action: "paste", content: "a\uD800b", find: "", replace: "", replace_count: 0 } },
      { name: "a count beyond 2^64 - 1", payload: ["paste", "x", "", "", 2 ** 64] },
    ];
    for (const c of cases) {
      const answer = await app.invoke("save_snapshot", { payload: c.payload });
      assert.equal(answer.ok, false, c.name);
      assert.match(answer.error, /^bridge: invalid argument `payload` of command `save_snapshot`: /, c.name);
    }
  });
});
