// The installed package as a person gets it: the launcher starts the installed program, whose
// window carries the package's icon and the class the launcher names, and it quits cleanly.
// Run by install-and-run with QUILLET_BINARY pointing at the installed binary.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { readFileSync, realpathSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { freshHome, quilletBinary, run, startApp, stopOnFailure, waitFor } from "../e2e/harness.mjs";

const desktopId = "local.quillet.Quillet";
const launcherFile = `/usr/share/applications/${desktopId}.desktop`;
const smallIconFile = `/usr/share/icons/hicolor/16x16/apps/${desktopId}.png`;

function launcherKey(key) {
  const line = readFileSync(launcherFile, "utf8")
    .split("\n")
    .find((entry) => entry.startsWith(`${key}=`));
  assert.ok(line, `${launcherFile} has no ${key}`);
  return line.slice(key.length + 1);
}

/** The installed 16 px icon as _NET_WM_ICON holds pixels: one ARGB number each. */
function smallIconArgb() {
  const rgba = execFileSync("convert", [smallIconFile, "-depth", "8", "rgba:-"]);
  const pixels = [];
  for (let i = 0; i < rgba.length; i += 4) {
    pixels.push(((rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]) >>> 0);
  }
  return pixels;
}

/**
 * The X id of the program's main window, or null: titled "Quillet" with the role "main" (the
 * tray icon's own window carries the same title).
 */
async function mainWindowId(env, pid) {
  const search = pid ? ["search", "--pid", String(pid), "--name", "^Quillet$"] : ["search", "--name", "^Quillet$"];
  const ids = (await run("xdotool", search, { env }).catch(() => "")).split("\n").filter(Boolean);
  for (const id of ids) {
    const props = await run("xprop", ["-id", id, "WM_NAME", "WM_WINDOW_ROLE"], { env });
    if (props.includes('WM_NAME(STRING) = "Quillet"') && props.includes('WM_WINDOW_ROLE(STRING) = "main"')) return id;
  }
  return null;
}

async function xprop(env, id, ...args) {
  return run("xprop", ["-id", id, ...args], { env });
}

test("the launcher's command is the installed program", async () => {
  const command = launcherKey("Exec").split(" ")[0];
  const found = (await run("sh", ["-c", `command -v ${command}`])).trim();
  assert.equal(realpathSync(found), realpathSync(quilletBinary));
});

test("opening the launcher shows the Quillet window", async () => {
  const home = freshHome();
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, ".local", "share"), XDG_CONFIG_HOME: join(home, ".config") };
  delete env.QUILLET_AUTOMATION;
  // The launched program keeps gio's output open; gio itself returns once it has started it.
  const launched = spawnSync("gio", ["launch", launcherFile], { env, stdio: "ignore", timeout: 20000 });
  assert.equal(launched.status, 0, "gio launch failed");
  const id = await waitFor(() => mainWindowId(env), { what: "a window opened from the launcher", timeoutMs: 20000 });
  const pid = Number((await xprop(env, id, "_NET_WM_PID")).match(/= (\d+)/)[1]);
  try {
    assert.equal(realpathSync(`/proc/${pid}/exe`), realpathSync(quilletBinary));
  } finally {
    // Only the page can end the program cleanly; this copy has no test session to ask it.
    process.kill(pid, "SIGKILL");
  }
});

describe("the installed program's window", () => {
  let app;
  let id;
  before(async () => {
    app = await startApp();
    id = await stopOnFailure(() => waitFor(() => mainWindowId(app.env, app.pid), { what: "the main window" }), () => app.stop());
  });
  after(async () => {
    await app?.stop();
  });

  test("has the class the launcher names in StartupWMClass", async () => {
    const wmClass = (await xprop(app.env, id, "WM_CLASS")).match(/= "([^"]*)", "([^"]*)"/);
    assert.ok(wmClass, "no WM_CLASS");
    assert.equal(wmClass[2], launcherKey("StartupWMClass"));
  });

  test("carries the package's 16 px icon", async () => {
    const property = await xprop(app.env, id, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON");
    const values = property.replace(/^[^=]*=/, "").split(",").map(Number);
    assert.deepEqual(values.slice(0, 2), [16, 16], property.slice(0, 200));
    const shown = values.slice(2, 2 + 16 * 16);
    const installed = smallIconArgb();
    // Fully transparent pixels carry no colour worth comparing.
    const differing = installed.filter((pixel, i) => pixel !== shown[i] && (pixel >>> 24 !== 0 || shown[i] >>> 24 !== 0));
    assert.equal(differing.length, 0, `${differing.length} of 256 pixels differ from ${smallIconFile}`);
  });

  test("exits with status 0 once the page asks it to close", async () => {
    // The reply may be lost with the closing page; the exit status is what counts.
    await app.invoke("close_app").catch(() => null);
    assert.equal(await app.waitForExit(), 0);
  });
});
