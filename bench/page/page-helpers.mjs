// What the page benchmarks keep in the page between calls, and how they run code there.

// Helpers kept in the page between calls.
export const PAGE_HELPERS = `
window.__bench = {
  byId: (id) => document.getElementById(id),
  frame: () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))),
  // Resolves once check() holds, looking again after every change of the page's DOM.
  until(check) {
    return new Promise((done) => {
      if (check()) return done();
      const observer = new MutationObserver(() => {
        if (check()) {
          observer.disconnect();
          done();
        }
      });
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    });
  },
  // A textarea of the editor's size and place, with none of the page's style (a shadow root);
  // \`alone\` hides the page under it, so that nothing of the page is painted with it.
  async bareTextarea({ alone = false } = {}) {
    const box = document.getElementById("editor").getBoundingClientRect();
    const host = document.createElement("div");
    host.style.cssText = "all: initial; position: fixed; z-index: 100; left: " + box.left + "px; top: " + box.top +
      "px; width: " + box.width + "px; height: " + box.height + "px";
    const textarea = document.createElement("textarea");
    textarea.style.cssText = "width: 100%; height: 100%; box-sizing: border-box";
    host.attachShadow({ mode: "open" }).append(textarea);
    document.body.append(host);
    const app = document.getElementById("app");
    if (alone) app.style.visibility = "hidden";
    await window.__bench.frame();
    const remove = () => {
      host.remove();
      app.style.visibility = "";
    };
    return { textarea, remove };
  },
  async timeToFrame(work) {
    const start = performance.now();
    await work();
    await window.__bench.frame();
    return performance.now() - start;
  },
};`;

export const inPage = async (app, body, ...args) => {
  const answer = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     const { byId, frame, until, bareTextarea, timeToFrame } = window.__bench;
     (async () => { ${body} })().then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error?.stack ?? error) }));`,
    ...args,
  );
  if (!answer.ok) throw new Error(answer.error);
  return answer.value;
};

