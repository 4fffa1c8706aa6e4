import assert from "node:assert/strict";
import { existsSync, readFileSync, realpathSync, rmSync, writeFileSync } from "node:fs";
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
