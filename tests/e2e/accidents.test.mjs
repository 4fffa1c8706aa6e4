// The accidents of everyday use: quitting right after typing, the page's engine process dying
// or stopping, a full disk, a file dropped on the window. Nothing typed is lost, and the
// window can always be closed.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { test } from "node:test";
import { pathToFileURL } from "node:url";

import { By } from "selenium-webdriver";

import { historyLine, repoRoot, run, startApp, stopOnFailure, waitFor } from "./harness.mjs";
import { altF4, clickOnScreen, pageState, screenCentre, shown, startIn, timed } from "./page-tools.mjs";

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const historyContents = (app) =>
  existsSync(app.historyFile)
    ? readFileSync(app.historyFile, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line).content)
    : [];

/** Types `text` into the editor with real keys, as a person does; done once the editor shows it. */
async function typeIntoEditor(app, text) {
  const editor = await app.driver.findElement(By.id("editor"));
  if (app.engine === "chromium") {
    await editor.sendKeys(text);
  } else {
    await clickOnScreen(app, "editor");
    await app.x("xdotool", "type", "--delay", "40", text);
  }
  await waitFor(async () => (await editor.getAttribute("value")) === text, { what: "the typed text in the editor" });
}

/** The state letter of a process (R, S, T for stopped, Z for ended), or null once it is gone. */
function processState(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, "utf8").match(/\) (\S)/)[1];
  } catch {
    return null;
  }
}
const ended = (pid) => [null, "Z", "X"].includes(processState(pid));

/** The web process that shows the page: a WebKitWebProcess below the program's process. */
async function webProcess(app) {
  return waitFor(
    async () => {
      const table = (await run("ps", ["-e", "-o", "pid=,ppid=,comm="]))
        .split("\n")
        .map((line) => line.trim().split(/\s+/))
        .filter((fields) => fields.length === 3)
        .map(([pid, ppid, command]) => ({ pid: Number(pid), ppid: Number(ppid), command }));
      const below = new Set([app.pid]);
      for (let grew = true; grew; ) {
        grew = false;
        for (const { pid, ppid } of table) if (below.has(ppid) && !below.has(pid)) grew = below.add(pid);
      }
      const web = table.find(({ pid, command }) => below.has(pid) && command.startsWith("WebKitWebProces") && !ended(pid));
      return web?.pid;
    },
    { what: "the page's web process" },
  );
}

/** The close dialog's Quit, once a close request opened it. */
async function quitInCloseDialog(app) {
  await waitFor(async () => (await pageState(app)).close.open, { what: "the close dialog" });
  // Clicked from a timer: the window goes while the driver would wait for its click's answer.
  await app.driver.executeScript("setTimeout(() => document.getElementById('closeAppBtn').click(), 0)");
}

const quitWays = [
  {
    engine: "webkit",
    way: "Quit in the close dialog",
    status: 0,
    quit: async (app) => {
      await altF4(app);
      await quitInCloseDialog(app);
    },
  },
  // As the shell that started it reports an end by each signal.
  { engine: "webkit", way: "SIGTERM", status: 143, quit: (app) => process.kill(app.pid, "SIGTERM") },
  { engine: "webkit", way: "SIGINT", status: 130, quit: (app) => process.kill(app.pid, "SIGINT") },
  { engine: "webkit", way: "SIGHUP", status: 129, quit: (app) => process.kill(app.pid, "SIGHUP") },
  {
    engine: "chromium",
    way: "Quit in the close dialog",
    status: 0,
    quit: async (app) => {
      app.requestClose();
      await quitInCloseDialog(app);
    },
  },
  // The session's end, or a console's Ctrl+C or close, on Windows.
  { engine: "chromium", way: "an end asked of the program", status: 0, quit: (app) => app.quit() },
];

for (const { engine, way, status, quit } of quitWays) {
  test(`the last words typed are stored when the program ends by ${way} 0.3 s later (${engine})`, async () => {
    const app = await startIn(engine);
    try {
      const words = `the last words before ${way}`;
      await typeIntoEditor(app, words);
      await sleep(300);
      await quit(app);
      assert.equal(await app.waitForExit(), status);
      assert.deepEqual(historyContents(app), [words]);
    } finally {
      await app.stop();
    }
  });
}

const storesThatFail = [
  { history: "writable", spoil: () => {}, warns: false, kept: ["typed before closing"] },
  // A folder where the history file belongs makes every store fail.
  { history: "replaced by a folder", spoil: (app) => mkdirSync(app.historyFile, { recursive: true }), warns: true, kept: null },
];

for (const { history, spoil, warns, kept } of storesThatFail) {
  test(`with the history ${history}, the close dialog ${warns ? "says the text would be lost and copies it" : "has no warning"}, and Quit quits`, async () => {
    const app = await startApp();
    try {
      spoil(app);
      await typeIntoEditor(app, "typed before closing");
      await altF4(app);
      await waitFor(async () => (await pageState(app)).close.open, { what: "the close dialog" });
      // The dialog says so once what was typed has been tried to store.
      await sleep(500);
      const shownNow = () =>
        app.driver.executeScript(
          `return ["closeUnsaved", "closeCopyBtn"].map((id) => getComputedStyle(document.getElementById(id)).display !== "none")`,
        );
      assert.deepEqual(await shownNow(), [warns, warns]);
      if (warns) {
        assert.equal(await app.driver.findElement(By.id("closeUnsaved")).getText(), "最新的文本没有保存。退出前请先复制，否则它会丢失。");
        await clickOnScreen(app, "closeCopyBtn");
        await waitFor(async () => (await app.x("xclip", "-o", "-selection", "clipboard").catch(() => "")) === "typed before closing", {
          what: "the text on the clipboard",
        });
      }
      await app.driver.executeScript("setTimeout(() => document.getElementById('closeAppBtn').click(), 0)");
      assert.equal(await app.waitForExit(), 0);
      if (kept) assert.deepEqual(historyContents(app), kept);
    } finally {
      await app.stop();
    }
  });
}

/** The texts the program shows, as a screen reader reads them: the driver's session ends with the page's process. */
async function screenTexts(app) {
  return (await app.x(join(repoRoot, "tests", "e2e", "screen-texts.py"), app.pid)).split("\n");
}

const pageCrashes = [
  {
    engine: "webkit",
    // Answers a check that the page came back in a new process.
    crash: async (app) => {
      const first = await webProcess(app);
      process.kill(first, "SIGKILL");
      return async () => assert.notEqual(await webProcess(app), first);
    },
    // The driver's session ends with the page's process: the texts are read as a screen reader reads them.
    texts: screenTexts,
    quit: async (app) => {
      await altF4(app);
      await waitFor(async () => (await screenTexts(app)).includes("关闭 Quillet？"), { what: "the close dialog" });
      // The dialog starts on Float; Close is the next button.
      await app.x("xdotool", "key", "--clearmodifiers", "Tab", "Return");
    },
  },
  {
    engine: "chromium",
    crash: async (app) => {
      app.crashPage();
      return async () => {};
    },
    // Chromedriver serves the tab no longer once its page's process ended: the page is read
    // over the DevTools connection.
    texts: (app) => app.valueOf(`[...document.body.innerText.split("\\n"), document.getElementById("editor").value]`),
    quit: async (app) => {
      app.requestClose();
      await waitFor(() => app.valueOf(`document.getElementById("closeDialog").classList.contains("open")`), {
        what: "the close dialog",
      });
      await app.valueOf(`document.getElementById("closeAppBtn").click()`);
    },
  },
];

for (const { engine, crash, texts, quit } of pageCrashes) {
  test(`a page whose process ended comes back with the text, says so and can be closed (${engine})`, async () => {
    const app = await startIn(engine);
    try {
      await app.driver.findElement(By.id("editor")).sendKeys("kept before the crash");
      await app.driver.findElement(By.id("saveBtn")).click();
      await waitFor(() => historyContents(app).length === 1, { what: "the saved snapshot" });
      const cameBackElsewhere = await crash(app);
      const shown = await waitFor(
        async () => {
          const now = await texts(app);
          return now.some((text) => text.includes("文本已恢复")) ? now : null;
        },
        { timeoutMs: 20000, what: "the page back after the crash" },
      );
      assert.ok(shown.some((text) => /^页面崩溃后已重新加载 · 文本已恢复 · \d\d:\d\d:\d\d$/.test(text)), shown.join(" | "));
      // The editor's own text, not only the history's entry.
      assert.ok(shown.includes("kept before the crash"), shown.join(" | "));
      await cameBackElsewhere();
      await quit(app);
      assert.equal(await app.waitForExit(), 0);
    } finally {
      // After a failure the driver's session may have ended with the first web process: the
      // program is ended as a session ends.
      if (engine === "webkit" && app.exitStatus() === null) process.kill(app.pid, "SIGTERM");
      await app.stop();
    }
  });
}

// Six seconds of typing at 40 ms a key, never pausing long enough for an autosave.
const steadyTyping = Array.from({ length: 15 }, (_, i) => `word${String(i).padStart(2, "0")} `).join("");
// What may be lost to a crash: about the last two seconds of it.
const atMostLost = Math.ceil(2000 / 40);

/** Whether `text` is what was typed, but for at most the last two seconds of it. */
const keptOfTyping = (text) => steadyTyping.startsWith(text) && text.length >= steadyTyping.length - atMostLost;

const crashesWhileTyping = [
  {
    crash: "the web process killed",
    // The page comes back in the same program; only the accessibility tree can read it then.
    afterwards: async (app) => {
      process.kill(await webProcess(app), "SIGKILL");
      const texts = await waitFor(
        async () => {
          const all = await screenTexts(app);
          return all.some((text) => text.startsWith("页面崩溃后已重新加载")) ? all : null;
        },
        { timeoutMs: 20000, what: "the page back after the crash" },
      );
      return { texts, app };
    },
    status: /^页面崩溃后已重新加载 · 文本已恢复 · \d\d:\d\d:\d\d$/,
  },
  {
    crash: "the whole program killed",
    afterwards: async (app) => {
      process.kill(app.pid, "SIGKILL");
      await app.stop();
      const again = await startApp({ home: app.home });
      // The draft is read once the page has started.
      await sleep(1000);
      const { text, status } = await shown(again);
      return { texts: [text, status], app: again };
    },
    status: timed("文本已恢复"),
  },
];

for (const { crash, afterwards, status } of crashesWhileTyping) {
  test(`six seconds of steady typing come back but for the last two at most after ${crash}`, async () => {
    const app = await startApp();
    let later;
    try {
      await typeIntoEditor(app, steadyTyping);
      const back = await afterwards(app);
      later = back.app;
      assert.ok(back.texts.some(keptOfTyping), `typed: ${steadyTyping}\nshown: ${back.texts.join(" | ")}`);
      assert.ok(back.texts.some((text) => status.test(text)), back.texts.join(" | "));
    } finally {
      // The driver's session ended with the first web process: the program is ended as a session ends.
      if (app.exitStatus() === null) process.kill(app.pid, "SIGTERM");
      await app.stop();
      await later?.stop();
    }
  });
}

/** The web processes below the program's process now, read straight from /proc to be quick. */
function webProcessesNow(app) {
  const table = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const [, command, rest] = readFileSync(`/proc/${name}/stat`, "utf8").trim().match(/^\d+ \((.*)\) (.*)$/);
      const [state, ppid] = rest.split(" ");
      table.push({ pid: Number(name), ppid: Number(ppid), command, state });
    } catch {}
  }
  const below = new Set([app.pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const { pid, ppid } of table) if (below.has(ppid) && !below.has(pid)) grew = below.add(pid);
  }
  return table.filter(({ pid, command, state }) => below.has(pid) && command.startsWith("WebKitWebProces") && !["Z", "X"].includes(state));
}

// Killed two seconds after it shows, a replacement has long told the engine who it is; killed at
// once, before that, it makes the engine end the whole program, which then starts itself anew.
for (const { when, killAfterMs } of [
  { when: "right after it starts", killAfterMs: 2000 },
  { when: "at once", killAfterMs: 0 },
]) {
  test(`a page whose web process ends each time ${when} is tried a few times, then the window says so and Quit quits, keeping the text`, async () => {
    const app = await startApp();
    let again;
    try {
      await typeIntoEditor(app, "kept through every crash");
      // Long enough for the page to count as shown for a while, and for the draft to follow the typing.
      await sleep(5000);
      // Every replacement is killed as soon as the table says, for as long as the program makes them.
      const seen = new Map();
      const killed = new Set();
      const killNew = () => {
        for (const { pid } of webProcessesNow(app)) {
          if (!seen.has(pid)) seen.set(pid, Date.now());
          if (killed.has(pid) || Date.now() - seen.get(pid) < killAfterMs) continue;
          killed.add(pid);
          process.kill(pid, "SIGKILL");
        }
      };
      const deadline = Date.now() + 40000;
      let dialog = "";
      while (Date.now() < deadline && dialog === "" && app.exitStatus() === null) {
        killNew();
        dialog = (await app.x("xdotool", "search", "--name", "^Quillet cannot show its page$").catch(() => "")).trim();
        await sleep(10);
      }
      assert.equal(app.exitStatus(), null, `the program ended: ${app.log().split("\n").slice(-5).join(" | ")}`);
      assert.notEqual(dialog, "", `no window says the page cannot be shown; ${killed.size} killed`);
      // The shown page's process, reloaded at once, then one for each try after it.
      assert.equal(killed.size, 5);
      await app.x("xdotool", "windowactivate", "--sync", dialog.split("\n")[0]);
      await app.x("xdotool", "key", "--clearmodifiers", "alt+q");
      assert.equal(await app.waitForExit(), 0);

      again = await startApp({ home: app.home });
      await waitFor(async () => (await shown(again)).text === "kept through every crash", { what: "the text back at the next start" });
    } finally {
      if (app.exitStatus() === null) process.kill(app.pid, "SIGKILL");
      await app.stop();
      await again?.stop();
    }
  });
}

test("a close request while the web process is stopped asks natively, and Quit ends the program and that process", async () => {
  const app = await startApp();
  let web;
  try {
    web = await webProcess(app);
    process.kill(web, "SIGSTOP");
    await altF4(app);
    const dialog = await waitFor(
      async () => (await app.x("xdotool", "search", "--name", "^Quillet is not responding$").catch(() => "")).trim(),
      { timeoutMs: 15000, what: "the native dialog" },
    );
    await app.x("xdotool", "windowactivate", "--sync", dialog.split("\n")[0]);
    await app.x("xdotool", "key", "--clearmodifiers", "alt+q");
    assert.equal(await app.waitForExit(), 0);
    await waitFor(() => ended(web), { what: "the stopped web process to end" });
  } finally {
    // The driver cannot end its session while the page is stopped.
    if (web && !ended(web)) process.kill(web, "SIGKILL");
    await app.stop();
  }
});

test(
  "a save that the full disk refuses leaves the history file byte for byte as it was",
  { skip: process.getuid() !== 0 && "mounting a small file system needs root" },
  async () => {
    const app = await startApp();
    let mounted = false;
    try {
      await run("mount", ["-t", "tmpfs", "-o", "size=64k,mode=0700", "quillet-full-disk", app.dataDir]);
      mounted = true;
      const before = historyLine({ time: "2025-01-09 16:45:45", action: "manual", title: "a", content: "a" }) + "\n";
      writeFileSync(app.historyFile, before);
      // Filled up to the last page: the history file's own page still has room for part of a line.
      try {
        writeFileSync(join(app.dataDir, "filler"), Buffer.alloc(64 * 1024));
      } catch (error) {
        assert.equal(error.code, "ENOSPC");
      }
      await app.driver.executeScript("document.getElementById('editor').value = arguments[0];", "long ".repeat(2000));
      await app.driver.findElement(By.id("saveBtn")).click();
      await waitFor(async () => (await pageState(app)).status === "保存失败", { what: "the failed save" });
      assert.equal(readFileSync(app.historyFile, "latin1"), before);
    } finally {
      await app.stop();
      if (mounted) await run("umount", ["--lazy", app.dataDir]);
    }
  },
);

/**
 * Drags what a small window of another program offers (a file or a text) onto the element
 * `id`, with the mouse, as a person does.
 */
async function dragOnto(app, kind, value, id) {
  const source = spawn(join(repoRoot, "tests", "e2e", "drag-source.py"), [kind, value], {
    env: app.env,
    stdio: ["ignore", "pipe", "inherit"],
  });
  try {
    const [x, y] = await stopOnFailure(
      () =>
        new Promise((ready, failed) => {
          createInterface({ input: source.stdout }).on("line", (line) => {
            if (line.startsWith("ready ")) ready(line.split(" ").slice(1).map(Number));
          });
          source.on("exit", (code) => failed(new Error(`drag-source.py ended with ${code}`)));
        }),
      () => source.kill(),
    );
    const [toX, toY] = await screenCentre(app, id);
    const step = (fraction) => [Math.round(x + (toX - x) * fraction), Math.round(y + (toY - y) * fraction)];
    await app.x(
      "xdotool",
      ...["mousemove", x, y, "sleep", "0.2", "mousedown", "1", "sleep", "0.2"],
      ...[0.05, 0.3, 0.6, 0.9, 1].flatMap((fraction) => ["mousemove", ...step(fraction), "sleep", "0.2"]),
      ...["mousemove", toX + 3, toY + 3, "sleep", "0.4", "mouseup", "1", "sleep", "0.5"],
    );
  } finally {
    source.kill();
  }
}

test("a file dropped on the editor changes nothing, while dropped text lands in it", async () => {
  const app = await startApp();
  try {
    const file = join(app.home, "notes.txt");
    writeFileSync(file, "the file's own text");
    const page = await app.driver.getCurrentUrl();
    await dragOnto(app, "file", pathToFileURL(file).href, "editor");
    // Text dropped after it shows that drops do reach the editor, and its autosave shows what
    // the editor held.
    await dragOnto(app, "text", "dropped words", "editor");
    await waitFor(() => historyContents(app).length > 0, { what: "the autosave of the dropped text" });
    assert.deepEqual(historyContents(app), ["dropped words"]);
    assert.equal(await app.driver.getCurrentUrl(), page);
  } finally {
    await app.stop();
  }
});
