// Command round trip: a page-to-native command through Quillet's bridge against a raw
// script-message-handler echo in the bare web view, timed inside each page, as a ratio.
// Run on a desktop: scripts/with-desktop node bench/startup/roundtrip.mjs [calls]
import { join } from "node:path";

import { repoRoot, startApp } from "../../tests/e2e/harness.mjs";
import { ratioRow } from "../ratio.mjs";

const calls = Number(process.argv[2] ?? 2000);
const rounds = 5;

const timeLoop = (app, body) =>
  app.driver.executeAsyncScript(
    `const [calls, done] = arguments;
     const once = ${body};
     (async () => {
       for (let i = 0; i < 50; i++) await once();
       const start = performance.now();
       for (let i = 0; i < calls; i++) await once();
       done((performance.now() - start) / calls * 1000);
     })();`,
    calls,
  );

const quillet = await startApp();
const bare = await startApp({ env: { QUILLET_BINARY: join(repoRoot, "build", "bench", "bare_webview") } });
const bridge = [];
const dispatchOnly = [];
const raw = [];
try {
  for (let round = 0; round < rounds; round++) {
    bridge.push(await timeLoop(quillet, `() => window.quillet.invoke("set_pinned", { pinned: true })`));
    // The bridge's own cost without a command body: an unknown name is parsed, looked up and refused.
    dispatchOnly.push(await timeLoop(quillet, `() => window.quillet.invoke("no_such_command", { pinned: true }).catch(() => null)`));
    raw.push(await timeLoop(bare, `() => webkit.messageHandlers.echo.postMessage(JSON.stringify({ cmd: "set_pinned", args: { pinned: true } }))`));
  }
} finally {
  await quillet.stop();
  await bare.stop();
}
console.log(`${calls} calls x ${rounds} rounds, interleaved; time per call`);
ratioRow("one command round trip (set_pinned) / raw message-handler echo", bridge, raw, { target: 1.3, unit: "µs", digits: 1 });
ratioRow("one command round trip without a body / raw message-handler echo", dispatchOnly, raw, { target: 1.3, unit: "µs", digits: 1 });
