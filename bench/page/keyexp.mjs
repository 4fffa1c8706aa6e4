import { startApp } from "../../tests/e2e/harness.mjs";
import { reloadWith } from "../../tests/e2e/page-tools.mjs";
import { inPage, PAGE_HELPERS } from "./page-helpers.mjs";
const SENTENCE = "The quick brown fox jumps over the lazy dog";
const ARM = `(field, block) => {
  field.value = ""; field.focus();
  let start = null;
  window.__typed = new Promise((done) => {
    window.__k=[]; window.__f=[]; const fr=()=>requestAnimationFrame((t)=>{window.__f.push(Math.round(t-(start??t))); if(window.__f.length<400) fr();}); fr(); window.addEventListener("keydown", (e) => { start ??= performance.now(); window.__k.push(Math.round(performance.now()-start)); }, true);
    window.__lay=[]; window.__paint=[]; window.addEventListener("input", (e) => { const a=performance.now(); document.body.offsetHeight; window.__lay.push(performance.now()-a); requestAnimationFrame(() => { const r=performance.now(); setTimeout(() => window.__paint.push(performance.now()-r), 0); }); }, true);
    window.addEventListener("input", async (e) => {
      if (block) e.stopImmediatePropagation();
      if (field.value.length !== ${SENTENCE.length}) return;
      await frame();
      done({ time: performance.now() - start, text: field.value, k: "scrolls " + window.__sc + " lay " + Math.round(window.__lay.reduce((a,b)=>a+b,0)) + " paint " + Math.round(window.__paint.reduce((a,b)=>a+b,0)) + " n " + window.__paint.length, f: "" });
    }, true);
    window.__sc=0; window.addEventListener("scroll", (e) => { window.__sc++; if (block) e.stopImmediatePropagation(); }, true); if (block) { window.addEventListener("beforeinput", (e) => e.stopImmediatePropagation(), true); window.addEventListener("keydown", (e) => e.stopImmediatePropagation(), true); }
  });
}`;
const variants = JSON.parse(process.env.VARIANTS);
const app = await startApp({ env: JSON.parse(process.env.APPENV ?? "{}") });
try {
  await reloadWith(app, { "quillet.language": "en" });
  await app.driver.executeScript(PAGE_HELPERS);
  await inPage(app, `(await import("/assets/parts/snapshots.js")).timer.start = () => null;`);
  await app.x("xdotool", "windowactivate", "--sync", await app.windowId());
  for (let r = 0; r < 3; r++) for (const [name, css, block, setup] of variants) {
    await inPage(app, `location.hash=""; const s=document.createElement("style"); s.id="exp"; s.textContent=${JSON.stringify(css)}; document.head.append(s); const field = await (async () => { ${setup ?? "return byId(\"editor\")"} })(); (${ARM})(field, ${!!block}); await frame(); await frame();`);
    await app.x("xdotool", "type", "--delay", "1", SENTENCE);
    const { time, text, k, f } = await inPage(app, "return window.__typed;"); console.log("keys", k); console.log("frames", f);
    await inPage(app, `document.getElementById("exp").remove(); location.reload();`).catch(() => {});
    await new Promise((d) => setTimeout(d, 1500));
    await app.driver.executeScript(PAGE_HELPERS);
    await inPage(app, `(await import("/assets/parts/snapshots.js")).timer.start = () => null;`);
    console.log(name, Math.round(time), text === SENTENCE ? "" : "BAD " + text);
  }
} finally { await app.stop(); }
