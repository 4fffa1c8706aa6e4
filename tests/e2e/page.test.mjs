// The page's layout, looks and languages, in the real program; its languages also in Chromium,
// as the Windows page.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { By } from "selenium-webdriver";

import { detectLanguage } from "../../ui/assets/logic/languages.js";
import { freshHome, startApp, waitFor } from "./harness.mjs";
import {
  consoleErrors,
  engines,
  inPage,
  pixelAt,
  reloadWith,
  screenCentre,
  seriousViolations,
  settled,
  startIn,
} from "./page-tools.mjs";

const scriptIds = [
  "editor", "findInput", "replaceInput", "caseInput", "prevBtn", "nextBtn", "replaceBtn", "replaceAllBtn", "stats",
  "matches", "saveState", "pasteBtn", "copyBtn", "saveBtn", "clearBtn", "historyList", "historySearch",
  "refreshHistoryBtn", "pinBtn", "settingsBtn", "collapseBtn", "collapsedRail", "settingsDialog", "closeSettingsBtn",
  "languageSelect", "darkModeInput", "autostartInput", "autostartHint", "closeDialog", "floatInsteadBtn",
  "closeAppBtn", "cancelCloseBtn", "app", "settingsDialogTitle", "closeDialogTitle",
];

// What the user sees of a language: a few texts from every kind of place they are written to.
const readShownTexts = `return {
  lang: document.documentElement.lang,
  find: document.querySelector(".toolbar .field span").textContent,
  editorPlaceholder: document.getElementById("editor").placeholder,
  floatHint: document.getElementById("collapsedRail").title,
  pin: document.getElementById("pinBtn").textContent,
  status: document.getElementById("saveState").textContent,
  stats: document.getElementById("stats").textContent,
  closeTitle: document.getElementById("closeDialogTitle").textContent,
  autostartHint: document.getElementById("autostartHint").textContent,
  options: [...document.getElementById("languageSelect").options].map((o) => o.textContent),
};`;

const fixedOptions = ["简体中文", "繁體中文", "English", "日本語", "한국어"];

const languages = [
  {
    lang: "zh-CN", find: "查找", editorPlaceholder: "把文本粘贴到这里，开始查找或替换", floatHint: "双击展开 Quillet",
    pin: "置顶", status: "就绪", stats: "字数 0 · 行数 0", closeTitle: "关闭 Quillet？", autostartHint: "当前未开启",
    auto: "自动",
  },
  {
    lang: "zh-TW", find: "尋找", floatHint: "雙擊展開 Quillet", pin: "Pin", stats: "字數 0 · 行數 0",
    closeTitle: "關閉 Quillet？", auto: "自動",
  },
  {
    lang: "en", find: "Find", editorPlaceholder: "Paste text here to find or replace",
    floatHint: "Double-click to expand Quillet", pin: "Pin", status: "Ready", stats: "Chars 0 · Lines 0",
    closeTitle: "Close Quillet?", autostartHint: "Currently disabled", auto: "Auto",
  },
  {
    lang: "ja", find: "検索", floatHint: "ダブルクリックで Quillet を展開", pin: "Pin", stats: "文字数 0 · 行数 0",
    closeTitle: "Quillet を閉じますか？", auto: "自動",
  },
  {
    lang: "ko", find: "찾기", floatHint: "두 번 클릭해 Quillet 펼치기", pin: "Pin", stats: "글자 수 0 · 줄 수 0",
    closeTitle: "Quillet을 닫을까요?", auto: "자동",
  },
];

async function showLanguage(app, choice) {
  await inPage(app, "localStorage.setItem('quillet.language', args[0]); language.applyLanguage();", choice);
  return app.driver.executeScript(readShownTexts);
}

const hex = (rgb) =>
  "#" + rgb.match(/\d+/g).slice(0, 3).map((n) => Number(n).toString(16).padStart(2, "0")).join("");

for (const engine of engines) {
  describe(`the five languages (${engine})`, () => {
    let app;
    before(async () => {
      app = await startIn(engine);
    });
    after(async () => {
      assert.equal(await app?.stop(), 0);
    });

    test("each chosen language shows its own texts everywhere, and only its own", async () => {
      for (const { auto, ...expected } of languages) {
        await app.driver.executeScript("document.getElementById('saveState').textContent = 'stale';");
        const shown = await showLanguage(app, expected.lang);
        for (const [key, text] of Object.entries(expected)) assert.equal(shown[key], text, `${expected.lang}: ${key}`);
        assert.deepEqual(shown.options, [auto, ...fixedOptions], expected.lang);
      }
      await showLanguage(app, "zh-CN");
    });

    test("a stored choice that is not a language, or none, picks the language as it should", async () => {
      const cases = [
        { stored: "fr", lang: "zh-CN" },
        { stored: "EN", lang: "zh-CN" },
        { stored: "ko", lang: "ko" },
        { stored: "auto", detected: true },
        { stored: "", detected: true },
        { stored: null, detected: true },
      ];
      const browser = detectLanguage(await app.driver.executeScript("return [navigator.language, ...navigator.languages];"));
      for (const c of cases) {
        const lang = await inPage(
          app,
          `if (args[0] === null) localStorage.removeItem("quillet.language");
           else localStorage.setItem("quillet.language", args[0]);
           language.applyLanguage();
           return document.documentElement.lang;`,
          c.stored,
        );
        assert.equal(lang, c.detected ? browser : c.lang, `stored ${JSON.stringify(c.stored)}`);
      }
    });
  });
}

describe("the page", () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    assert.equal(await app?.stop(), 0);
  });

  test("loads its one script from the embedded files without a console error", async () => {
    assert.equal(await inPage(app, "return document.title;"), "Quillet");
    // Each script the page loads costs the web process memory of its own: the modules come
    // bundled into one.
    const carried = await inPage(
      app,
      `const status = (path) => fetch(path).then((answer) => answer.status, String);
       return { script: await status("/assets/main.js"), module: await status("/assets/parts/search.js") };`,
    );
    assert.deepEqual(carried, { script: 200, module: 404 });
    const tree = await app.driver.executeScript(
      `return {
         missing: arguments[0].filter((id) => !document.getElementById(id)),
         untypedButtons: [...document.querySelectorAll("button")].filter((b) => b.getAttribute("type") !== "button").map((b) => b.id),
       };`,
      scriptIds,
    );
    assert.deepEqual(tree, { missing: [], untypedButtons: [] });
    assert.deepEqual(consoleErrors(app), []);
  });

  // Each font the page names and the system lacks costs a font lookup for every size and
  // weight in use before the first paint: about 40 ms for Windows' own fonts on Linux.
  test("names only fonts of this system, the editor and its mark layer the same", async () => {
    const families = await inPage(
      app,
      `const family = (selector) => getComputedStyle(document.querySelector(selector)).fontFamily;
       return { page: family("body"), button: family("#pinBtn"), field: family("#findInput"), editor: family("#editor"), marks: family(".editor-highlight") };`,
    );
    assert.deepEqual(families, { page: "system-ui, sans-serif", button: "system-ui, sans-serif", field: "system-ui, sans-serif", editor: "monospace", marks: "monospace" });
  });

  test("the dark theme follows the stored setting, exactly 'true'", async () => {
    const cases = [
      { stored: "true", dark: true },
      { stored: "TRUE", dark: false },
      { stored: "1", dark: false },
      { stored: "false", dark: false },
      { stored: null, dark: false },
    ];
    const read = `const style = (selector, property) => getComputedStyle(document.querySelector(selector))[property];
      return {
        dark: document.body.classList.contains("dark"),
        checkbox: document.getElementById("darkModeInput").checked,
        body: style("body", "backgroundColor"),
        text: style("body", "color"),
        // The editor lets the copy of its text under it show through: that is its background.
        editor: style(".editor-highlight", "backgroundColor"),
        toolbar: style(".toolbar", "backgroundColor"),
        primaryText: style("#replaceAllBtn", "color"),
        primary: style("#replaceAllBtn", "backgroundColor"),
      };`;
    const looks = {
      true: { body: "#10151d", text: "#e6ebf2", editor: "#1b2431", toolbar: "#151c26", primaryText: "#ffffff", primary: "#1966ed" },
      false: { body: "#eef1f4", text: "#202735", editor: "#ffffff", toolbar: "#f1f4f7", primaryText: "#ffffff", primary: "#245dd8" },
    };
    for (const c of cases) {
      await reloadWith(app, { "quillet.darkMode": c.stored });
      await settled(app);
      const { dark, checkbox, ...colours } = await app.driver.executeScript(read);
      const name = `stored ${JSON.stringify(c.stored)}`;
      assert.equal(dark, c.dark, name);
      assert.equal(checkbox, c.dark, name);
      assert.deepEqual(Object.fromEntries(Object.entries(colours).map(([k, v]) => [k, hex(v)])), looks[c.dark], name);
    }
    await reloadWith(app, { "quillet.darkMode": null });
  });

  test("both looks in English and Chinese, with no serious accessibility fault", async () => {
    const found = {};
    for (const lang of ["en", "zh-CN"]) {
      for (const dark of [false, true]) {
        const look = `${lang}-${dark ? "dark" : "light"}`;
        await reloadWith(app, { "quillet.language": lang, "quillet.darkMode": String(dark) });
        await settled(app);
        await app.screenshot(`page-${look}`);
        found[look] = await seriousViolations(app);
      }
    }
    for (const [look, violations] of Object.entries(found)) assert.deepEqual(violations, [], look);
    await reloadWith(app, { "quillet.language": null, "quillet.darkMode": null });
  });

  test("in the dark look an unchecked box is drawn dark, not as a white square", async () => {
    await reloadWith(app, { "quillet.language": "en", "quillet.darkMode": "true" });
    await inPage(app, "controls.openSettings();");
    await settled(app);
    const file = await app.screenshot("dark-unchecked-boxes");
    const boxes = {};
    for (const id of ["caseInput", "autostartInput"]) boxes[id] = await pixelAt(app, file, await screenCentre(app, id));
    await inPage(app, "controls.closeSettings();");
    await reloadWith(app, { "quillet.language": null, "quillet.darkMode": null });
    for (const [id, rgb] of Object.entries(boxes)) assert.ok(Math.max(...rgb) < 80, `${id} is painted ${rgb}`);
  });

  test("the primary buttons at rest and under the pointer, and the pinned label, meet 4.5:1 in both looks", async () => {
    // What the engine paints under the text: the element's own colour, over its parents' where
    // it lets them through.
    const colours = `const parse = (text) => {
        const numbers = text.match(/[\\d.]+/g).map(Number);
        const srgb = text.startsWith("color(");
        const [r, g, b] = numbers.slice(0, 3).map((n) => (srgb ? n * 255 : n));
        return [r, g, b, numbers[3] ?? 1];
      };
      const element = document.getElementById(arguments[0]);
      let background = [0, 0, 0, 0];
      const layers = [];
      for (let at = element; at && background[3] < 1; at = at.parentElement) {
        layers.push(parse(getComputedStyle(at).backgroundColor));
        if (layers.at(-1)[3] === 1) break;
      }
      let [r, g, b] = [255, 255, 255];
      for (const [lr, lg, lb, la] of layers.reverse()) [r, g, b] = [lr * la + r * (1 - la), lg * la + g * (1 - la), lb * la + b * (1 - la)];
      return { text: parse(getComputedStyle(element).color), background: [r, g, b] };`;
    const luminance = ([r, g, b]) => {
      const linear = (c) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
      return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    };
    const contrast = ({ text, background }) => {
      const [high, low] = [luminance(text), luminance(background)].sort((a, b) => b - a);
      return (high + 0.05) / (low + 0.05);
    };
    const found = {};
    for (const dark of [false, true]) {
      await reloadWith(app, { "quillet.language": "en", "quillet.darkMode": String(dark) });
      await settled(app);
      const look = dark ? "dark" : "light";
      found[`${look} primary at rest`] = contrast(await app.driver.executeScript(colours, "replaceAllBtn"));
      found[`${look} pinned label`] = contrast(await app.driver.executeScript(colours, "pinBtn"));
      await app.driver.actions().move({ origin: await app.driver.findElement(By.id("replaceAllBtn")) }).perform();
      await settled(app);
      found[`${look} primary under the pointer`] = contrast(await app.driver.executeScript(colours, "replaceAllBtn"));
      await app.driver.actions().move({ x: 5, y: 5 }).perform();
    }
    const failing = Object.entries(found).filter(([, ratio]) => ratio < 4.5);
    assert.deepEqual(failing.map(([name, ratio]) => `${name}: ${ratio.toFixed(2)}`), []);
    await reloadWith(app, { "quillet.language": null, "quillet.darkMode": null });
  });

  test("long texts stay on one line and end in an ellipsis; a title-bar button grows to its label", async () => {
    await settled(app);
    const shapes = await app.driver.executeScript(`
      const long = "a status text much longer than the room it has ".repeat(4);
      const shape = (element) => ({
        width: element.getBoundingClientRect().width,
        height: element.getBoundingClientRect().height,
        clipped: element.scrollWidth > element.clientWidth,
        ellipsis: getComputedStyle(element).textOverflow,
      });
      const dialog = document.getElementById("settingsDialog");
      dialog.classList.add("open");
      const elements = {
        status: document.getElementById("saveState"),
        help: document.getElementById("autostartHint"),
      };
      const before = Object.fromEntries(Object.entries(elements).map(([name, e]) => [name, shape(e)]));
      for (const element of Object.values(elements)) element.textContent = long;
      const after = Object.fromEntries(Object.entries(elements).map(([name, e]) => [name, shape(e)]));
      dialog.classList.remove("open");
      const pin = document.getElementById("pinBtn");
      const label = pin.textContent;
      const short = shape(pin);
      pin.textContent = "Always on top";
      const longer = shape(pin);
      pin.textContent = label;
      return { before, after, pin: { short, longer } };`);
    for (const name of ["status", "help"]) {
      const { before, after } = { before: shapes.before[name], after: shapes.after[name] };
      assert.equal(after.height, before.height, `${name} keeps one line`);
      assert.ok(after.clipped, `${name} is cut`);
      assert.equal(after.ellipsis, "ellipsis", name);
    }
    assert.ok(shapes.after.status.width <= 220, `status width ${shapes.after.status.width}`);
    assert.equal(shapes.pin.short.width, 64, "the pin button's least width");
    assert.ok(shapes.pin.longer.width > 64 && !shapes.pin.longer.clipped, `pin button ${JSON.stringify(shapes.pin.longer)}`);
    await showLanguage(app, "zh-CN");
  });

  test("the collapsed look shows only the 56 × 56 rail, even over an open dialog", async () => {
    const look = await app.driver.executeScript(`
      const shown = (selector) => getComputedStyle(document.querySelector(selector)).display !== "none";
      const dialog = document.getElementById("closeDialog");
      dialog.classList.add("open");
      const normal = { rail: shown("#collapsedRail"), shell: shown(".shell"), dialog: shown("#closeDialog") };
      document.body.classList.add("collapsed");
      const rect = document.getElementById("collapsedRail").getBoundingClientRect();
      const collapsed = { rail: shown("#collapsedRail"), shell: shown(".shell"), dialog: shown("#closeDialog") };
      document.body.classList.remove("collapsed");
      dialog.classList.remove("open");
      return { normal, collapsed, rail: [rect.left, rect.top, rect.width, rect.height] };`);
    assert.deepEqual(look, {
      normal: { rail: false, shell: true, dialog: true },
      collapsed: { rail: true, shell: false, dialog: false },
      rail: [0, 0, 56, 56],
    });
  });

  test("a drag on the title bar's free area moves the window and a double press maximises it; a click or its buttons do neither", async () => {
    const points = await app.driver.executeScript(`
      const actions = document.querySelector(".window-actions").getBoundingClientRect();
      const brand = document.querySelector(".brand").getBoundingClientRect();
      const settings = document.getElementById("settingsBtn").getBoundingClientRect();
      return {
        free: [Math.round((brand.right + actions.left) / 2), 19],
        button: [Math.round(settings.left + 10), Math.round(settings.top + 10)],
      };`);
    // As a person drags: the pointer starts moving by a pixel with the button held, and the
    // window follows from there.
    const drag = async ([x, y], by) => {
      const at = await app.geometry();
      await app.x("xdotool", "mousemove", at.x + x, at.y + y, "sleep", "0.2", "mousedown", "1", "sleep", "0.2",
        "mousemove", at.x + x + 1, at.y + y + 1, "sleep", "0.3", "mousemove", at.x + x + 1 + by, at.y + y + 1 + by,
        "sleep", "0.3", "mouseup", "1", "sleep", "0.3");
      return app.geometry();
    };
    const click = async ([x, y]) => {
      const at = await app.geometry();
      await app.x("xdotool", "mousemove", at.x + x, at.y + y, "sleep", "0.2", "click", "1", "sleep", "0.3",
        "mousemove", at.x + x + 80, at.y + y + 80, "sleep", "0.3");
      return app.geometry();
    };
    const doublePress = async ([x, y]) => {
      const at = await app.geometry();
      // The pause keeps an earlier press from counting as part of this double press; the two
      // clicks follow each other closely, so that a loaded machine does not stretch them past the
      // desktop's double-click time.
      await app.x("xdotool", "mousemove", at.x + x, at.y + y, "sleep", "0.8", "click", "--repeat", "2", "--delay", "60", "1");
    };
    const maximised = async () => /_NET_WM_STATE_MAXIMIZED_HORZ/.test(await app.xprop("_NET_WM_STATE"));

    const start = await app.geometry();
    const moved = await drag(points.free, 80);
    assert.deepEqual([moved.x - start.x, moved.y - start.y], [80, 80], "dragged by the free area");
    const still = await drag(points.button, 80);
    assert.deepEqual([still.x, still.y], [moved.x, moved.y], "pressed on a button");
    await inPage(app, "controls.closeSettings();");
    const clicked = await click(points.free);
    assert.deepEqual([clicked.x, clicked.y], [moved.x, moved.y], "a click, then the pointer moving freely");

    await doublePress(points.free);
    // The page must have seen the maximised size too: the second double press toggles what the
    // program knows of the window, which under load can trail what the window manager set.
    await waitFor(
      async () =>
        (await maximised()) &&
        (await app.geometry()).width > 900 &&
        (await app.driver.executeScript("return innerWidth")) > 900,
      { what: "the window to be maximised" },
    );
    await doublePress(points.free);
    await waitFor(async () => !(await maximised()), { what: "the window to be restored" });
    await waitFor(async () => (await app.geometry()).width === 900, { what: "the restored width" });
  });

  test("each pane's layer covers its pane, both as first painted before the page's script has measured the pane and after", async () => {
    const panes = await app.driver.executeScript(`
      const box = (element) => {
        const { left, top, width, height } = element.getBoundingClientRect();
        return [left, top, width, height].map(Math.round);
      };
      return [".history-pane", ".editor-pane"].map((name) => {
        const pane = document.querySelector(name);
        const frame = pane.querySelector(".pane-frame");
        const placed = box(frame);
        const style = frame.getAttribute("style");
        frame.removeAttribute("style");
        delete frame.dataset.placed;
        const unmeasured = box(frame);
        frame.setAttribute("style", style);
        frame.dataset.placed = "";
        return { name, pane: box(pane), placed, unmeasured };
      });`);
    assert.equal(panes.length, 2);
    for (const { name, pane, placed, unmeasured } of panes) {
      assert.ok(pane[2] > 200 && pane[3] > 200, `${name} is ${pane}`);
      assert.deepEqual(placed, pane, `${name}, placed by the script`);
      assert.deepEqual(unmeasured, pane, `${name}, before the script measured it`);
    }
  });

  test("a narrow window hides the history pane and folds the toolbar into two columns", async () => {
    const id = await app.windowId();
    const layoutAt = async (width) => {
      await app.x("xdotool", "windowsize", id, width, 620);
      await waitFor(async () => (await app.driver.executeScript("return innerWidth")) === width, {
        what: `a page ${width}px wide`,
      });
      return app.driver.executeScript(`return {
        pane: getComputedStyle(document.querySelector(".history-pane")).display,
        columns: getComputedStyle(document.querySelector(".toolbar")).gridTemplateColumns.split(" ").length,
        workspace: getComputedStyle(document.querySelector(".workspace")).gridTemplateColumns.split(" ").length,
      };`);
    };
    const cases = [
      { width: 700, layout: { pane: "none", columns: 2, workspace: 1 } },
      { width: 720, layout: { pane: "none", columns: 2, workspace: 1 } },
      { width: 721, layout: { pane: "block", columns: 7, workspace: 2 } },
    ];
    try {
      for (const c of cases) assert.deepEqual(await layoutAt(c.width), c.layout, `${c.width}px`);
    } finally {
      await app.x("xdotool", "windowsize", id, 900, 620);
    }
  });
});

test("the chosen language is still in force after a restart", async () => {
  const home = freshHome();
  const first = await startApp({ home });
  await showLanguage(first, "ko");
  assert.equal(await first.stop(), 0);
  const second = await startApp({ home });
  try {
    const shown = await second.driver.executeScript(readShownTexts);
    assert.equal(shown.lang, "ko");
    assert.equal(shown.find, "찾기");
  } finally {
    assert.equal(await second.stop(), 0);
  }
});
