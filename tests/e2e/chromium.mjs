// The Windows page in Chromium, WebView2's engine family: the page behind src/windows/bridge.js
// and a window.chrome.webview that behaves as WebView2 documents it, with the program's real
// command table behind it in a native test program (tests/chromium/page_host.cpp). Chromium
// runs under chromedriver, so the tables drive it as they drive WebKitGTK; this file stands for
// WebView2 between the two, over the DevTools protocol:
// - every request goes to the native side, which answers our origin from the embedded page
//   files with the content-security policy and refuses everything else (WebResourceRequested);
// - the bridge script is added before any document is created (AddScriptToExecuteOnDocumentCreated),
//   after a webview object whose postMessage(text) reaches the native side (a Runtime binding,
//   WebMessageReceived) and whose "message" events carry the answers as parsed values
//   (PostWebMessageAsJson);
// - the native side learns when a document starts and has loaded (NavigationStarting and
//   NavigationCompleted), so it holds events until then, and when the page's process ended
//   (ProcessFailed), so it loads the page again.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

import { Builder } from "selenium-webdriver";
import chrome from "selenium-webdriver/chrome.js";
import WebSocket from "ws";

import { App, artifactsDir, freePort, freshHome, repoRoot, run, stopOnFailure, waitFor } from "./harness.mjs";

const buildDir = process.env.QUILLET_BUILD_DIR ?? join(repoRoot, "build");
export const pageHostBinary = join(buildDir, "tests", "chromium", "quillet-page-host");
const bridgeScript = join(buildDir, "tests", "chromium", "bridge.js");
export const pageOrigin = "http://quillet.localhost";
const entryAddress = `${pageOrigin}/index.html`;
const BINDING = "__quilletWebMessage";

// What WebView2 puts in every document before the host's script: the page's channel. The
// binding that carries texts out is taken off the global object, so only the channel reaches it.
const webviewChannel = `(() => {
  const send = globalThis.${BINDING};
  delete globalThis.${BINDING};
  if (typeof send !== "function") return;
  const webview = new EventTarget();
  // WebView2 carries any value as JSON; the host reads only texts (TryGetWebMessageAsString).
  webview.postMessage = (message) => send(typeof message === "string" ? message : "");
  globalThis.chrome ??= {};
  Object.defineProperty(globalThis.chrome, "webview", { value: webview, enumerable: true });
})();
`;

// Chromium as root needs no sandbox; the rest keeps it from reaching for a network it has not.
const chromiumArguments = (profile) => [
  "--headless=new",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-default-apps",
  "--disable-extensions",
  "--window-size=900,620",
  `--user-data-dir=${profile}`,
];

/** A DevTools protocol connection to one page target. */
class DevTools {
  static async open(address) {
    const targets = await (await fetch(`http://${address}/json/list`)).json();
    return DevTools.connect(targets.find((target) => target.type === "page"));
  }

  /** A connection to `target`, as the browser's target list describes it. */
  static async connect(target) {
    const socket = new WebSocket(target.webSocketDebuggerUrl, { perMessageDeflate: false, maxPayload: 1 << 30 });
    await new Promise((opened, failed) => {
      socket.once("open", opened);
      socket.once("error", failed);
    });
    return new DevTools(socket);
  }

  constructor(socket) {
    this.socket = socket;
    this.lastId = 0;
    this.waiting = new Map();
    this.handlers = new Map();
    socket.on("message", (data) => this.receive(JSON.parse(data)));
  }

  receive(message) {
    if (message.id === undefined) {
      this.handlers.get(message.method)?.(message.params);
      return;
    }
    const caller = this.waiting.get(message.id);
    this.waiting.delete(message.id);
    if (message.error) caller?.reject(new Error(`${caller.method}: ${message.error.message}`));
    else caller?.resolve(message.result);
  }

  send(method, params = {}) {
    const id = ++this.lastId;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject, method });
      this.socket.send(JSON.stringify({ id, method, params }));
    });
  }

  on(method, handler) {
    this.handlers.set(method, handler);
  }

  close() {
    this.socket.close();
  }
}

async function startChromedriver(logDir) {
  const port = await freePort();
  const driver = spawn("chromedriver", [`--port=${port}`, `--log-path=${join(logDir, "chromedriver.log")}`], {
    stdio: "ignore",
  });
  await stopOnFailure(
    () =>
      waitFor(
        async () => {
          if (driver.exitCode !== null) throw new Error("chromedriver exited");
          return (await fetch(`http://127.0.0.1:${port}/status`)).ok;
        },
        { what: "chromedriver to listen" },
      ),
    () => driver.kill(),
  );
  return { process: driver, url: `http://127.0.0.1:${port}` };
}

// What it writes to its error stream shows in the test's output.
function startPageHost(dataDir) {
  const host = spawn(pageHostBinary, [dataDir], { stdio: ["pipe", "pipe", "inherit"] });
  // A write after it ended (a late message of the page) goes nowhere.
  host.stdin.on("error", () => {});
  return host;
}

/**
 * Starts the Windows page in Chromium with the native test program behind it; answers an app
 * the tables drive as they drive the real program (`driver`, `invoke`, `historyFile`, …).
 */
export async function startChromium({ home = freshHome() } = {}) {
  const logDir = mkdtempSync(join(tmpdir(), "quillet-chromium-"));
  const host = startPageHost(join(home, ".local", "share", "local.quillet.desktop"));
  const server = await stopOnFailure(() => startChromedriver(logDir), () => host.kill());
  const app = new ChromiumApp({ host, server, home, logDir });
  await stopOnFailure(() => app.open(), () => app.stop());
  return app;
}

/** The page in Chromium, driven as the real program is; what only a desktop shows is its own. */
export class ChromiumApp extends App {
  constructor({ host, server, home, logDir }) {
    super({ server, home, logDir, env: { XDG_DATA_HOME: join(home, ".local", "share") } });
    this.engine = "chromium";
    this.host = host;
    this.consoleLines = [];
    this.windowAnswers = [];
    this.ended = false;
    createInterface({ input: host.stdout }).on("line", (line) => this.fromNative(line));
    host.on("exit", () => (this.ended = true));
  }

  async open() {
    const profile = join(this.logDir, "profile");
    // The language the tables expect when the desktop names none (Simplified Chinese), which a
    // Windows set up in it gives WebView2.
    const options = new chrome.Options()
      .setChromeBinaryPath("/usr/bin/chromium")
      .addArguments(...chromiumArguments(profile))
      .setUserPreferences({ "intl.accept_languages": "zh-CN" });
    this.driver = await new Builder().usingServer(this.server.url).forBrowser("chrome").setChromeOptions(options).build();
    // chromedriver names "localhost", where Chromium listens on 127.0.0.1 alone; Debian 12's
    // Node.js tries ::1 first for that name and is refused.
    const address = (await this.driver.getCapabilities()).get("goog:chromeOptions").debuggerAddress;
    this.debuggerAddress = address.replace(/^localhost:/, "127.0.0.1:");
    this.devtools = await DevTools.open(this.debuggerAddress);
    await this.standInForWebView2();
    await this.driver.get(entryAddress);
    await this.waitForPage();
  }

  async standInForWebView2() {
    const devtools = this.devtools;
    const { frameTree } = await devtools.send("Page.getFrameTree");
    this.mainFrame = frameTree.frame.id;
    devtools.on("Fetch.requestPaused", ({ requestId, request }) => this.toNative(`!request ${requestId} ${request.url}`));
    devtools.on("Runtime.bindingCalled", ({ name, payload }) => {
      // The bridge's texts are one line each (JSON.stringify escapes line breaks).
      if (name === BINDING && !/[\r\n]/.test(payload)) this.toNative(payload);
    });
    devtools.on("Page.frameStartedLoading", ({ frameId }) => frameId === this.mainFrame && this.toNative("!navigating"));
    devtools.on("Page.loadEventFired", () => this.toNative("!loaded"));
    devtools.on("Inspector.targetCrashed", () => this.toNative("!process-ended"));
    devtools.on("Runtime.consoleAPICalled", ({ type, args }) => {
      if (type === "error") this.consoleLines.push(`CONSOLE JS ERROR ${args.map((a) => a.value ?? a.description).join(" ")}`);
    });
    devtools.on("Runtime.exceptionThrown", ({ exceptionDetails }) =>
      this.consoleLines.push(`CONSOLE JS ERROR ${exceptionDetails.exception?.description ?? exceptionDetails.text}`),
    );
    devtools.on("Log.entryAdded", ({ entry }) => {
      if (entry.level === "error") this.consoleLines.push(`CONSOLE ${entry.source} ERROR ${entry.text} ${entry.url ?? ""}`.trimEnd());
    });
    await devtools.send("Fetch.enable", { patterns: [{ urlPattern: "*" }] });
    await devtools.send("Page.enable");
    await devtools.send("Runtime.enable");
    await devtools.send("Log.enable");
    await devtools.send("Inspector.enable");
    await devtools.send("Runtime.addBinding", { name: BINDING });
    const bridge = readFileSync(bridgeScript, "utf8");
    await devtools.send("Page.addScriptToEvaluateOnNewDocument", { source: webviewChannel + bridge });
  }

  toNative(line) {
    if (!this.ended) this.host.stdin.write(line + "\n");
  }

  fromNative(line) {
    const message = JSON.parse(line);
    if ("post" in message) {
      // The envelope's own text, parsed in the page as PostWebMessageAsJson does.
      const envelope = line.slice('{"post":'.length, -1);
      this.evaluate(`chrome.webview.dispatchEvent(new MessageEvent("message", { data: JSON.parse(${JSON.stringify(envelope)}) }))`);
    } else if ("response" in message) {
      this.fulfil(message);
    } else if ("navigate" in message) {
      this.devtools.send("Page.navigate", { url: message.navigate }).catch(() => {});
    } else if ("window" in message) {
      this.windowAnswers.shift()?.(message.window);
    }
  }

  /**
   * What the desktop would show of the window the native side holds: its place and size in
   * logical pixels, whether it is kept on top, and whether it starts at sign-in.
   */
  window() {
    if (this.ended) return Promise.reject(new Error("the page host has ended"));
    return new Promise((answered) => {
      this.windowAnswers.push(answered);
      this.toNative("!window");
    });
  }

  /** From now on the sign-in entry cannot be switched (`fails`), or can again. */
  failAutostart(fails) {
    this.toNative(`!autostart-fails ${fails}`);
  }

  fulfil({ response, status, reason, headers, body }) {
    const responseHeaders = headers
      .split("\r\n")
      .filter(Boolean)
      .map((line) => {
        const colon = line.indexOf(":");
        return { name: line.slice(0, colon), value: line.slice(colon + 1).trim() };
      });
    this.devtools
      .send("Fetch.fulfillRequest", { requestId: response, responseCode: status, responsePhrase: reason, responseHeaders, body })
      .catch(() => {});
  }

  evaluate(expression) {
    return this.devtools.send("Runtime.evaluate", { expression }).catch(() => {});
  }

  /**
   * From now on the system clipboard holds `text`, as after a copy in another program: the
   * native side reads it for Paste as Windows offers every text (CF_UNICODETEXT), and the
   * engine's own Ctrl+V reads it from the browser's clipboard, which a copy in another page of
   * the browser fills. Something under another type (an image) is no text to either. `stop()`
   * empties both.
   */
  async copyInAnotherProgram(text, target = "text/plain") {
    const isText = target.startsWith("text/");
    await this.copyInAnotherPage(isText ? text : null);
    this.toNative(`!clipboard ${isText ? JSON.stringify(text) : "null"}`);
    return {
      owns: () => true,
      stop: async () => {
        this.toNative("!clipboard null");
        await this.copyInAnotherPage(null);
      },
    };
  }

  /**
   * A person's Ctrl+C in a page of its own, whose copy handler puts `text` (or, for null, no
   * text) on the browser's clipboard in place of what is selected there; a headless browser
   * keeps that clipboard itself, for all its pages. The key is the browser's editing command, as
   * a key binding runs it: the other page never has the focus, which stays with ours.
   */
  async copyInAnotherPage(text) {
    const target = await (await fetch(`http://${this.debuggerAddress}/json/new?about:blank`, { method: "PUT" })).json();
    const other = await DevTools.connect(target);
    try {
      await other.send("Runtime.evaluate", {
        expression: `document.body.textContent = "selected";
          getSelection().selectAllChildren(document.body);
          document.addEventListener("copy", (event) => {
            event.preventDefault();
            const text = ${JSON.stringify(text)};
            event.clipboardData.setData(text === null ? "application/x-no-text" : "text/plain", text ?? "");
            window.copied = true;
          }, { once: true });`,
      });
      const key = { modifiers: 2, key: "c", code: "KeyC", windowsVirtualKeyCode: 67 };
      await other.send("Input.dispatchKeyEvent", { type: "rawKeyDown", ...key, commands: ["copy"] });
      await other.send("Input.dispatchKeyEvent", { type: "keyUp", ...key });
      const { result } = await other.send("Runtime.evaluate", { expression: "window.copied === true" });
      if (result.value !== true) throw new Error("Ctrl+C in another page copied nothing");
    } finally {
      other.close();
      await fetch(`http://${this.debuggerAddress}/json/close/${target.id}`).catch(() => {});
    }
  }

  /**
   * The text the page put on the browser's clipboard, read by the page with a permission it has
   * only meanwhile (a grant replaces the page's own permissions, writing included).
   */
  async clipboardText() {
    await this.devtools.send("Browser.grantPermissions", { origin: pageOrigin, permissions: ["clipboardReadWrite"] });
    try {
      return await this.driver.executeAsyncScript(
        "const done = arguments[0]; navigator.clipboard.readText().then(done, (e) => done(String(e)));",
      );
    } finally {
      await this.devtools.send("Browser.resetPermissions");
    }
  }

  /** A native event, as the window or the tray raises it. */
  emit(event) {
    this.toNative(`!emit ${event}`);
  }

  /** Gives the page this size, as WebView2's bounds give it the window's whole client area. */
  async resize(width, height) {
    await this.devtools.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1, mobile: false });
  }

  /**
   * What a Windows screen reader is given of the page (WebView2 hands on Chromium's tree): the
   * nodes the tree does not leave out, each with its role, name, properties by name and the id
   * of the element it stands for.
   */
  async accessibilityTree() {
    const { nodes } = await this.devtools.send("Accessibility.getFullAXTree");
    const shown = nodes.filter((node) => !node.ignored);
    return Promise.all(
      shown.map(async (node) => ({
        role: node.role?.value,
        name: node.name?.value ?? "",
        properties: Object.fromEntries((node.properties ?? []).map(({ name, value }) => [name, value.value])),
        id: node.backendDOMNodeId === undefined ? "" : await this.elementId(node.backendDOMNodeId),
      })),
    );
  }

  async elementId(backendNodeId) {
    const { node } = await this.devtools.send("DOM.describeNode", { backendNodeId });
    const attributes = node.attributes ?? [];
    const at = attributes.indexOf("id");
    return at % 2 === 0 ? attributes[at + 1] : "";
  }

  /** Runs a tool (on the files this app makes); resolves with its standard output. */
  async x(command, ...args) {
    return run(command, args.map(String));
  }

  /** The page as painted, in a file named `name` among the artifacts. */
  async screenshot(name) {
    const { data } = await this.devtools.send("Page.captureScreenshot", { format: "png" });
    mkdirSync(artifactsDir, { recursive: true });
    const file = join(artifactsDir, `${name}-chromium.png`);
    writeFileSync(file, Buffer.from(data, "base64"));
    return file;
  }

  /** The page's area, where screenshot() paints it: a headless window has no place on a screen. */
  async geometry() {
    const [width, height] = await this.driver.executeScript("return [innerWidth, innerHeight]");
    return { x: 0, y: 0, width, height, mapped: true };
  }

  /** The window's place and size as the native side set them (the page's own stay as they were). */
  async windowGeometry() {
    const { x, y, width, height } = await this.window();
    return { x, y, width, height, mapped: true };
  }

  /** The window is asked to close, as by its close button or Alt+F4. */
  requestClose() {
    this.toNative("!close");
  }

  /** The program is asked to end, as when the session ends or a console's Ctrl+C. */
  quit() {
    this.toNative("!quit");
  }

  /**
   * The value of `expression` in the page, over the DevTools connection: chromedriver serves a
   * tab no longer once its page's process ended, even after the page is back.
   */
  async valueOf(expression) {
    const { result, exceptionDetails } = await this.devtools.send("Runtime.evaluate", { expression, returnByValue: true });
    if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
    return result.value;
  }

  /** The page's process ends, as when it crashes. */
  crashPage() {
    this.devtools.send("Page.crash").catch(() => {});
  }

  /** The page's console errors, in the manner of the real program's log. */
  log() {
    return this.consoleLines.join("\n");
  }

  exitStatus() {
    return this.ended ? this.host.exitCode : null;
  }

  async stop() {
    if (this.stopped) return this.exitStatus();
    this.stopped = true;
    try {
      await this.driver?.quit();
    } catch {
      // The browser may be gone already.
    }
    this.devtools?.close();
    this.host.stdin.end();
    await waitFor(() => this.ended, { timeoutMs: 5000, what: "the page host to end" }).catch(() => this.host.kill("SIGKILL"));
    this.server.process.kill();
    return this.exitStatus();
  }
}
