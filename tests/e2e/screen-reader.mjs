// What a screen reader user has on the test's desktop: the accessibility bus, as a desktop
// session starts it, and Orca itself, whose debug log says what it would speak.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { run, stopOnFailure, waitFor } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));

/** Ends `child` (with SIGKILL after `graceMs`) and waits for it; nothing when it has ended. */
async function endProcess(child, graceMs = 5000) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((done) => child.once("exit", done));
  child.kill();
  const timer = setTimeout(() => child.kill("SIGKILL"), graceMs);
  await ended;
  clearTimeout(timer);
}

/**
 * The accessibility bus of the test's desktop, as a desktop session starts it: the bus launcher
 * (which publishes the bus on the X screen and the session bus) and the registry on it. Both are
 * ours and stopped at the end, so nothing of another session is read or used.
 */
export async function startAccessibilityBus() {
  const runtime = mkdtempSync(join(tmpdir(), "quillet-a11y-"));
  const env = { ...process.env, XDG_RUNTIME_DIR: runtime };
  const launcher = spawn("/usr/libexec/at-spi-bus-launcher", ["--launch-immediately"], { env, stdio: "ignore" });
  const processes = [launcher];
  const stop = async () => {
    for (const child of processes.reverse()) await endProcess(child);
    // Later programs on this desktop must not look for the bus that is gone.
    await run("xprop", ["-root", "-remove", "AT_SPI_BUS"]).catch(() => {});
  };
  await stopOnFailure(async () => {
    const address = await waitFor(
      async () => (await run("xprop", ["-root", "AT_SPI_BUS"])).match(/AT_SPI_BUS\(STRING\) = "(.*)"/)?.[1],
      { what: "the accessibility bus" },
    );
    processes.push(spawn("/usr/libexec/at-spi2-registryd", [], { env, stdio: "ignore" }));
    const hasRegistry = ["--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.atspi.Registry"];
    await waitFor(async () => (await run("dbus-send", hasRegistry)).includes("boolean true"), { what: "the registry" });
  }, stop);
  return { stop };
}

// One utterance in Orca's debug log: "HH:MM:SS.micros - SPEECH OUTPUT: 'text'", then the voice.
const UTTERANCE = /SPEECH OUTPUT: '(.*)'(?: voice=\w+)?(?: ?\{.*\}| ?ACSS.*)?$/;

/**
 * Orca, the screen reader, on the desktop's accessibility bus, in English, with settings of its
 * own and no speech synthesizer: what it would speak is read from its debug log as it is
 * written. It never starts a speech server (one would outlive the test).
 */
export class Orca {
  static async start() {
    const folder = mkdtempSync(join(tmpdir(), "quillet-orca-"));
    const log = join(folder, "orca.log");
    const env = {
      ...process.env,
      HOME: folder,
      XDG_CONFIG_HOME: join(folder, "config"),
      XDG_DATA_HOME: join(folder, "data"),
      LANGUAGE: "en",
      LC_ALL: "C.UTF-8",
      // Orca switches the desktop's accessibility setting on; in memory it starts no settings
      // service on the session bus.
      GSETTINGS_BACKEND: "memory",
      // The speech client would start a speech server of its own where none answers.
      SPEECHD_ADDRESS: `unix_socket:${join(folder, "no-speech-server")}`,
      SPEECHD_CMD: "/bin/false",
    };
    const child = spawn(join(here, "orca-line-log.py"), [`--user-prefs=${folder}`, `--debug-file=${log}`], {
      env,
      stdio: ["ignore", "ignore", "pipe"],
    });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const orca = new Orca(child, log);
    await stopOnFailure(async () => {
      await waitFor(() => {
        if (child.exitCode !== null) throw new Error(`Orca exited with ${child.exitCode}: ${stderr}`);
        return orca.utterances().some((text) => text.startsWith("Screen reader on"));
      }, { timeoutMs: 30000, what: "Orca to start" });
    }, () => orca.stop());
    return orca;
  }

  constructor(child, log) {
    this.child = child;
    this.log = log;
  }

  /** Everything Orca has spoken so far, one utterance an entry. */
  utterances() {
    if (!existsSync(this.log)) return [];
    return readFileSync(this.log, "utf8")
      .split("\n")
      .map((line) => line.match(UTTERANCE)?.[1])
      .filter((text) => text !== undefined);
  }

  stop() {
    return endProcess(this.child);
  }
}
