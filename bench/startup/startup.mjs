// Start-up and memory of Quillet against a bare WebKitGTK window showing a static page.
// Interleaved runs, medians, reported as ratios. Run on a desktop: scripts/with-desktop.
//   node bench/startup/startup.mjs [runs]
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { median, ratioRow } from "../ratio.mjs";

const root = resolve(import.meta.dirname, "..", "..");
const runs = Number(process.argv[2] ?? 7);
const settleMs = 2000;

const programs = [
  { name: "quillet", binary: process.env.QUILLET_BINARY ?? join(root, "build", "quillet"), env: {} },
  { name: "bare web view", binary: join(root, "build", "bench", "bare_webview"), env: {} },
  { name: "bare web view, GPU compositing", binary: join(root, "build", "bench", "bare_webview"), env: { BENCH_GPU: "1" } },
];

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

function childrenOf(pid) {
  const children = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent === pid) children.push(Number(entry));
    } catch {}
  }
  return children;
}

function processTree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...childrenOf(all[i]));
  return all;
}

// Resident memory of the whole tree in KiB: RSS counts shared pages in every process, PSS
// shares them out, so the PSS sum is what the tree really costs.
function treeMemory(pid) {
  let rss = 0;
  let pss = 0;
  for (const member of processTree(pid)) {
    try {
      const rollup = readFileSync(`/proc/${member}/smaps_rollup`, "utf8");
      rss += Number(rollup.match(/^Rss:\s+(\d+)/m)[1]);
      pss += Number(rollup.match(/^Pss:\s+(\d+)/m)[1]);
    } catch {}
  }
  return { rss, pss };
}

async function measure(program) {
  const home = mkdtempSync(join(tmpdir(), "quillet-bench-"));
  const env = {
    ...process.env,
    ...program.env,
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
    QUILLET_TRACE_STARTUP: "1",
  };
  // Both programs print the engine's own first-contentful-paint time as wall-clock
  // milliseconds since the Unix epoch; it is set against the wall-clock time of the exec.
  const started = performance.timeOrigin + performance.now();
  const child = spawn(program.binary, [], { env, stdio: ["ignore", "pipe", "ignore"] });
  const paintedAfterMs = await new Promise((done, failed) => {
    const timer = setTimeout(() => failed(new Error(`${program.name}: no first paint within 30 s`)), 30000);
    let output = "";
    child.stdout.on("data", (chunk) => {
      output += chunk;
      const painted = output.match(/quillet: first paint (\d+(?:\.\d+)?)\n/);
      if (painted) {
        clearTimeout(timer);
        done(Number(painted[1]) - started);
      }
    });
  });
  await sleep(settleMs);
  const memory = treeMemory(child.pid);
  child.kill("SIGKILL");
  for (const member of processTree(child.pid)) try { process.kill(member, "SIGKILL"); } catch {}
  await new Promise((done) => child.once("exit", done));
  return { paintedAfterMs, ...memory };
}

const samples = new Map(programs.map((p) => [p.name, []]));
for (let run = 0; run < runs; run++) {
  for (const program of programs) samples.get(program.name).push(await measure(program));
}

const summary = programs.map((p) => {
  const s = samples.get(p.name);
  return {
    name: p.name,
    firstPaintMs: median(s.map((x) => x.paintedAfterMs)),
    rssMiB: median(s.map((x) => x.rss)) / 1024,
    pssMiB: median(s.map((x) => x.pss)) / 1024,
  };
});
for (const row of summary) {
  console.log(
    `${row.name.padEnd(34)} first paint ${row.firstPaintMs.toFixed(0).padStart(5)} ms   ` +
      `RSS ${row.rssMiB.toFixed(1).padStart(6)} MiB   PSS ${row.pssMiB.toFixed(1).padStart(6)} MiB`,
  );
}
const pick = (name, key) => samples.get(name).map((sample) => sample[key]);
const mib = (name, key) => pick(name, key).map((kib) => kib / 1024);
console.log(`runs: ${runs}, interleaved`);
ratioRow("exec -> first contentful paint, quillet / bare web view", pick("quillet", "paintedAfterMs"), pick("bare web view", "paintedAfterMs"), { target: 1.15 });
ratioRow("memory of the process tree, PSS, quillet / bare web view", mib("quillet", "pss"), mib("bare web view", "pss"), { target: 1.1, unit: "MiB", digits: 1 });
const pssRatios = mib("quillet", "pss").map((value, i) => value / mib("bare web view", "pss")[i]);
console.log(`  PSS ratio of each run: ${pssRatios.map((r) => r.toFixed(2)).join(" ")} (target: every run <= 1.1)`);
ratioRow("memory of the process tree, RSS, quillet / bare web view", mib("quillet", "rss"), mib("bare web view", "rss"), { unit: "MiB", digits: 1 });
ratioRow("bare web view PSS, GPU compositing on / off", mib("bare web view, GPU compositing", "pss"), mib("bare web view", "pss"), { unit: "MiB", digits: 1 });
