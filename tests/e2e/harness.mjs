// Starts the real Quillet under WebKitWebDriver with a home folder of its own, and offers what
// the tests need to drive it from the page and observe it from outside (X11 tools, files).
import { execFile, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { createInterface } from "node:readline";
import { promisify } from "node:util";

import { Builder } from "selenium-webdriver";

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, "..", "..");
export const quilletBinary = process.env.QUILLET_BINARY ?? join(repoRoot, "build", "quillet");
export const artifactsDir = join(repoRoot, "build", "e2e-artifacts");
const execFileAsync = promisify(execFile);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/** Polls `probe` until it returns a truthy value; fails after `timeoutMs` with `what`. */
export async function waitFor(probe, { timeoutMs = 10000, intervalMs = 100, what = "condition" } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(intervalMs);
  }
  throw new Error(`timed out after ${timeoutMs} ms waiting for ${what} (last: ${last})`);
}

/** Runs a command on the test display; resolves with its standard output. */
export async function run(command, args = [], { env = process.env, timeoutMs = 20000 } = {}) {
  const { stdout } = await execFileAsync(command, args, { env, timeout: timeoutMs, maxBuffer: 64 * 1024 * 1024 });
  return stdout;
}

export async function freePort() {
  const server = createServer();
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address();
  await new Promise((done) => server.close(done));
  return port;
}

/** An XEmbed notification area (trayer) at the bottom right of the test desktop. */
export function startXEmbedTray() {
  return spawn(
    "trayer",
    ["--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "24", "--transparent", "false"],
    { stdio: "ignore" },
  );
}

/** A home folder with the XDG folders inside it, so nothing of the machine is read or written. */
export function freshHome() {
  const home = mkdtempSync(join(tmpdir(), "quillet-home-"));
  const runtime = join(home, "runtime");
  mkdirSync(runtime, { mode: 0o700 });
  return home;
}

function environmentFor(home, logDir, extra) {
  return {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, ".local", "share"),
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_RUNTIME_DIR: join(home, "runtime"),
    // The page takes its language from the desktop's. The tests expect the one it picks when
    // the desktop names none (Simplified Chinese), whatever the tester's own locale is: LANGUAGE
    // would come before the locale, and C.UTF-8 is on every Debian machine.
    LANGUAGE: "",
    LC_ALL: "C.UTF-8",
    QUILLET_AUTOMATION: "1",
    QUILLET_BINARY: quilletBinary,
    QUILLET_LOG: join(logDir, "quillet.log"),
    QUILLET_PID_FILE: join(logDir, "quillet.pid"),
    QUILLET_EXIT_FILE: join(logDir, "quillet.exit"),
    ...extra,
  };
}

async function startDriver(env) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  driver.stderr.on("data", (chunk) => (stderr += chunk));
  await stopOnFailure(
    () =>
      waitFor(
        async () => {
          if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited: ${stderr}`);
          const response = await fetch(`http://127.0.0.1:${port}/status`);
          return response.ok;
        },
        { what: "WebKitWebDriver to listen" },
      ),
    () => driver.kill(),
  );
  return { process: driver, url: `http://127.0.0.1:${port}` };
}

/** One line of the history file holding `record`, with the counts the program would write. */
export function historyLine(record) {
  const lines = record.content === "" ? 0 : record.content.split("\n").length - (record.content.endsWith("\n") ? 1 : 0);
  return JSON.stringify({
    id: "1736412345678",
    time: record.time,
    action: record.action,
    title: record.title,
    line_count: lines,
    char_count: [...record.content].length,
    find: "",
    replace: "",
    replace_count: 0,
    content: record.content,
  });
}

/**
 * Starts Quillet. `home` reuses a home folder (for restarts); `env` adds variables.
 */
export async function startApp({ home = freshHome(), env: extraEnv = {} } = {}) {
  const logDir = mkdtempSync(join(tmpdir(), "quillet-run-"));
  const env = environmentFor(home, logDir, extraEnv);
  const server = await startDriver(env);
  const driver = await stopOnFailure(
    () =>
      new Builder()
        .usingServer(server.url)
        .withCapabilities({
          browserName: "Quillet",
          "webkitgtk:browserOptions": { binary: join(here, "launch-quillet"), args: [] },
        })
        .build(),
    () => server.process.kill(),
  );
  const app = new App({ driver, server, env, home, logDir });
  await stopOnFailure(() => app.waitForPage(), () => app.stop());
  return app;
}

/**
 * Makes xclip, standing for another program, the owner of the X clipboard with `text`, offered
 * under `target` alone or, with none, as terminals offer it (UTF8_STRING, no MIME type). xclip
 * runs exactly as long as it owns the clipboard: `owns()` tells whether another program took
 * the clipboard over, and `stop()` ends it, which the caller does whatever the outcome.
 * `selection` "primary" makes it the owner of what the middle button pastes instead.
 */
export async function copyInAnotherProgram(env, text, target, selection = "clipboard") {
  const xclip = spawn("xclip", ["-quiet", "-selection", selection, ...(target ? ["-t", target] : [])], {
    env,
    stdio: ["pipe", "ignore", "ignore"],
  });
  xclip.stdin.end(text);
  const owns = () => xclip.exitCode === null && xclip.signalCode === null;
  const stop = () => owns() && xclip.kill();
  await stopOnFailure(
    () =>
      waitFor(
        async () => {
          const offered = await run("xclip", ["-o", "-selection", selection, "-t", "TARGETS"], { env }).catch(() => "");
          const owned = offered.split("\n").filter(Boolean).join(" ") === `TARGETS ${target ?? "UTF8_STRING"}`;
          return owned || Promise.reject(new Error(`the clipboard offers ${JSON.stringify(offered)}`));
        },
        { timeoutMs: 20000, what: "xclip to own the clipboard" },
      ),
    stop,
  );
  return { owns, stop };
}

/**
 * A helper program of the tests that reads requests, one JSON object a line, on its standard
 * input and writes answers ({"id": N, …}) and reports ({"event": …}) the same way.
 */
export class LineClient {
  /** Starts `child`'s client and waits for its {"event": "ready"}; stops it if that fails. */
  static async ready(client, what) {
    await stopOnFailure(() => client.next((message) => message.event === "ready", what), () => client.stop());
    return client;
  }

  constructor(child) {
    this.child = child;
    this.messages = [];
    this.lastId = 0;
    createInterface({ input: child.stdout }).on("line", (line) => this.messages.push(JSON.parse(line)));
  }

  next(matches, what, timeoutMs = 10000) {
    return waitFor(() => this.messages.find(matches), { what, timeoutMs });
  }

  /** Sends a request; answers the whole answer, or throws the error it holds. */
  async request(fields, timeoutMs = 10000) {
    const id = ++this.lastId;
    this.child.stdin.write(JSON.stringify({ id, ...fields }) + "\n");
    const answer = await this.next((message) => message.id === id, `the answer to ${JSON.stringify(fields)}`, timeoutMs);
    if ("error" in answer) throw new Error(answer.error);
    return answer;
  }

  stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill();
  }
}

/**
 * Runs `setUp`; when it fails, runs `tearDown` before passing the failure on. A `before` hook
 * cleans up after itself this way: Node.js 18 skips the `after` hooks once a `before` has failed.
 */
export async function stopOnFailure(setUp, tearDown) {
  try {
    return await setUp();
  } catch (error) {
    try {
      await tearDown();
    } catch {
      // The first failure is the one worth reporting.
    }
    throw error;
  }
}

export class App {
  constructor({ driver, server, env, home, logDir }) {
    this.engine = "webkit";
    this.driver = driver;
    this.server = server;
    this.env = env;
    this.home = home;
    this.logDir = logDir;
    this.dataDir = join(env.XDG_DATA_HOME, "local.quillet.desktop");
    this.historyFile = join(this.dataDir, "history.jsonl");
    this.stopped = false;
  }

  get pid() {
    return Number(readFileSync(this.env.QUILLET_PID_FILE, "utf8"));
  }

  async waitForPage() {
    await waitFor(
      () => this.driver.executeScript("return document.readyState === 'complete' && !!window.quillet"),
      // A machine busy with other work can take over ten seconds to start the web process.
      { timeoutMs: 30000, what: "the page to load" },
    );
  }

  /** Calls a native command from inside the page: {ok: true, value} or {ok: false, error}. */
  async invoke(command, args) {
    return this.driver.executeAsyncScript(
      `const [command, args, done] = arguments;
       window.quillet.invoke(command, args ?? undefined).then(
         (value) => done({ ok: true, value: value === undefined ? null : value }),
         (error) => done({ ok: false, error: String(error) }));`,
      command,
      args ?? null,
    );
  }

  /** Records, in the page, every delivery of the named events; read them with `events()`. */
  async recordEvents(names) {
    await this.driver.executeAsyncScript(
      `const [names, done] = arguments;
       window.__recorded = window.__recorded ?? [];
       Promise.all(names.map((name) => window.quillet.listen(name, () => window.__recorded.push(name)))).then(() => done());`,
      names,
    );
  }

  async events() {
    return this.driver.executeScript("return window.__recorded ?? []");
  }

  /** What the program wrote to its standard output and error (the page console included). */
  log() {
    return existsSync(this.env.QUILLET_LOG) ? readFileSync(this.env.QUILLET_LOG, "utf8") : "";
  }

  async x(command, ...args) {
    return run(command, args.map(String), { env: this.env });
  }

  /** The X id of the program's toplevel window (the one titled "Quillet"). */
  async windowId() {
    if (this.cachedWindowId) return this.cachedWindowId;
    this.cachedWindowId = await waitFor(
      async () => {
        const ids = (await this.x("xdotool", "search", "--pid", this.pid, "--name", "^Quillet$").catch(() => ""))
          .split("\n")
          .filter(Boolean);
        // The tray icon's own window carries the title too; the main window has the role "main".
        for (const id of ids) {
          const props = await this.x("xprop", "-id", id, "WM_NAME", "WM_WINDOW_ROLE");
          if (props.includes('WM_NAME(STRING) = "Quillet"') || props.includes('WM_NAME(UTF8_STRING) = "Quillet"')) {
            if (props.includes('WM_WINDOW_ROLE(STRING) = "main"')) return id;
          }
        }
        return null;
      },
      { what: "the Quillet window" },
    );
    return this.cachedWindowId;
  }

  /** The X id of the program's icon in an XEmbed tray: its window carries the icon's name as class. */
  async trayIconWindow() {
    return waitFor(
      async () => (await this.x("xdotool", "search", "--class", "^main$").catch(() => "")).trim().split("\n")[0],
      { what: "the tray icon's window" },
    );
  }

  /** The client area's absolute geometry, as xwininfo reports it. */
  async geometry() {
    const info = await this.x("xwininfo", "-id", await this.windowId());
    const field = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
    return {
      x: field("Absolute upper-left X"),
      y: field("Absolute upper-left Y"),
      width: field("Width"),
      height: field("Height"),
      mapped: info.includes("IsViewable"),
    };
  }

  /** Makes another program the clipboard's owner with `text` (see copyInAnotherProgram). */
  copyInAnotherProgram(text, target, selection) {
    return copyInAnotherProgram(this.env, text, target, selection);
  }

  /** The text on the X clipboard; empty when nothing there offers text (as after copying ""). */
  async clipboardText() {
    const targets = await this.x("xclip", "-o", "-selection", "clipboard", "-t", "TARGETS");
    return targets.split("\n").includes("UTF8_STRING") ? this.x("xclip", "-o", "-selection", "clipboard") : "";
  }

  /** The window as the desktop shows it: its client area's place and size on the screen. */
  windowGeometry() {
    return this.geometry();
  }

  /** Gives the window's client area this size, as a person's resize does. */
  async resize(width, height) {
    await this.x("xdotool", "windowsize", "--sync", await this.windowId(), width, height);
  }

  /** One X property of the window, as xprop prints it. */
  async xprop(property) {
    return this.x("xprop", "-id", await this.windowId(), property);
  }

  async screenshot(name) {
    mkdirSync(artifactsDir, { recursive: true });
    const file = join(artifactsDir, `${name}.png`);
    await this.x("import", "-window", "root", file);
    return file;
  }

  /** The exit status once the program has ended, or null while it runs. */
  exitStatus() {
    const file = this.env.QUILLET_EXIT_FILE;
    return existsSync(file) ? Number(readFileSync(file, "utf8")) : null;
  }

  async waitForExit(timeoutMs = 15000) {
    return waitFor(() => (this.exitStatus() ?? false) !== false && this.exitStatus() !== null ? { status: this.exitStatus() } : null, {
      timeoutMs,
      what: "Quillet to exit",
    }).then(({ status }) => status);
  }

  /** Ends the session (which closes the window) and the driver; answers the exit status. */
  async stop() {
    if (this.stopped) return this.exitStatus();
    this.stopped = true;
    try {
      if (this.exitStatus() === null) await this.driver.quit();
    } catch {
      // The session may already be gone with the window.
    }
    let status = null;
    try {
      status = await this.waitForExit();
    } finally {
      if (this.exitStatus() === null) {
        try {
          process.kill(this.pid, "SIGKILL");
        } catch {}
      }
      this.server.process.kill();
    }
    return status;
  }
}
