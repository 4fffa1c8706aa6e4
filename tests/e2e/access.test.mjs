// What a person gets who uses a screen reader or the keyboard only: the accessibility tree a
// screen reader reads (AT-SPI, on an accessibility bus of the private desktop's own) with the
// changes it announces, and the keys as the keyboard sends them, through the desktop.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { historyLine, LineClient, repoRoot, startApp, stopOnFailure, waitFor } from "./harness.mjs";
import { click, inPage, pageState, pixelAt, reloadWith, waitForShape } from "./page-tools.mjs";
import { startAccessibilityBus } from "./screen-reader.mjs";

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/** Drives atspi-probe.py over its line protocol. */
class Probe extends LineClient {
  static start() {
    const child = spawn(join(repoRoot, "tests", "e2e", "atspi-probe.py"), [], { stdio: ["pipe", "pipe", "inherit"] });
    return LineClient.ready(new Probe(child), "the accessibility probe");
  }

  /** The page's objects by their element's id, each with the text shown in it and under it. */
  async objects() {
    // A whole tree takes a few seconds to read on a busy machine.
    const { nodes } = await this.request({ tree: true }, 30000);
    const byId = {};
    nodes.forEach((node, index) => {
      let shown = node.text ?? "";
      for (let i = index + 1; i < nodes.length && nodes[i].depth > node.depth; i++) shown += nodes[i].text ?? "";
      node.shown = shown.replace(/\s+/g, " ").trim();
      if (node.attributes.id) byId[node.attributes.id] = node;
    });
    return { byId, nodes };
  }

  async announcements() {
    return (await this.request({ events: true })).events;
  }
}

// Oldest first, as the file holds them; the pane lists them newest first.
const records = Array.from({ length: 30 }, (_, n) => ({
  time: `2025-01-05 14:${String(n).padStart(2, "0")}:00`,
  action: "manual",
  title: `Entry ${30 - n}`,
  content: `Text of entry ${30 - n}`,
}));

async function writeHistory(app) {
  mkdirSync(app.dataDir, { recursive: true });
  writeFileSync(app.historyFile, records.map((r) => historyLine(r) + "\n").join(""));
  await click(app, "refreshHistoryBtn");
  await waitFor(() => app.driver.executeScript("return document.querySelectorAll('.history-item').length === 30"), {
    what: "the listed history",
  });
}

/** Keys as the keyboard sends them, to the focused window. */
const keys = async (app, ...names) => {
  for (const name of names) await app.x("xdotool", "key", "--clearmodifiers", name, "sleep", "0.15");
};

/**
 * Presses each key of `steps` in turn and waits, on a busy machine, until `read` shows what
 * the step expects; answers what was seen after each step, for one comparison with `steps`.
 */
async function stepThrough(app, steps, read) {
  const seen = [];
  for (const [key, ...expected] of steps) {
    await keys(app, key);
    const now = await waitFor(async () => {
      const state = await read();
      return JSON.stringify(state) === JSON.stringify(expected) && state;
    }, { timeoutMs: 3000, what: key }).catch(read);
    seen.push([key, ...now]);
  }
  return seen;
}

const focusedEntry = (app) =>
  app.driver.executeScript(`const e = document.activeElement;
    return { id: e.id, className: e.className, posinset: e.getAttribute("aria-posinset"), setsize: e.getAttribute("aria-setsize"),
             tabStops: document.querySelectorAll('#historyList [tabindex="0"]').length };`);

const found = (app) =>
  app.driver.executeScript(`const editor = document.getElementById("editor");
    return { matches: document.getElementById("matches").textContent, selection: [editor.selectionStart, editor.selectionEnd],
             focused: document.activeElement.id, text: editor.value };`);

describe("for a screen reader and the keyboard", () => {
  let bus;
  let app;
  let probe;
  before(async () => {
    bus = await startAccessibilityBus();
    app = await stopOnFailure(() => startApp(), () => bus.stop());
    await stopOnFailure(async () => {
      await reloadWith(app, { "quillet.language": "en" });
      await app.x("xdotool", "windowactivate", "--sync", await app.windowId());
      probe = await Probe.start();
    }, async () => {
      await app.stop();
      await bus.stop();
    });
  });
  after(async () => {
    probe?.stop();
    await app?.stop();
    await bus?.stop();
  });

  test("the status, the counts and the match label are live status objects; every visible text is in the tree", async () => {
    const { byId, nodes } = await probe.objects();
    const live = ["saveState", "stats", "matches"].map((id) => [id, byId[id]?.role, byId[id]?.attributes.live, byId[id]?.shown]);
    assert.deepEqual(live, [
      ["saveState", "status bar", "polite", "Ready"],
      ["stats", "status bar", "polite", "Chars 0 · Lines 0"],
      ["matches", "status bar", "polite", "No search"],
    ]);
    assert.deepEqual([byId.historyHeading?.role, byId.historyHeading?.name], ["heading", "History"]);
    const texts = nodes.map((node) => node.text);
    for (const text of ["No history yet", "Text you paste, save or copy will show here", "Quillet"]) {
      assert.ok(texts.includes(text), `"${text}" is in the tree`);
    }
  });

  test("a change of the match label, the counts and the status line is announced with its new text", async () => {
    await probe.request({ watch: true });
    // Each change is waited for before the next, while its object is still there to be read.
    const heard = (wanted) =>
      waitFor(async () => {
        const events = await probe.announcements();
        const added = (id, text) =>
          events.some((e) => e.source.attributes?.id === id && e.source.role === "status bar" && e.type.endsWith(":add") && e.data?.trim() === text);
        return wanted.every(([id, text]) => added(id, text));
      }, { what: `announcements of ${JSON.stringify(wanted)}`, timeoutMs: 5000 }).catch(async (error) => {
        throw new Error(`${error.message}; heard ${JSON.stringify((await probe.announcements()).map((e) => [e.type, e.data, e.source.attributes?.id]))}`);
      });
    await inPage(app, `document.getElementById("editor").value = "a quill and a quill";
      search.runSearch(false);`);
    await heard([["stats", "Chars 19 · Lines 1"]]);
    await app.driver.executeScript(`const find = document.getElementById("findInput");
      find.value = "quill"; find.dispatchEvent(new Event("input"));`);
    await heard([["matches", "1/2 matches"]]);
    await click(app, "clearBtn");
    await heard([["stats", "Chars 0 · Lines 0"], ["matches", "0 matches"], ["saveState", "Cleared"]]);
    await app.driver.executeScript(`document.getElementById("findInput").value = "";`);
  });

  test("controls are named by their labels, not by what is typed, their value or their placeholder", async () => {
    await app.driver.executeScript(`document.getElementById("findInput").value = "quill";
      document.getElementById("replaceInput").value = "pen";
      document.getElementById("historySearch").value = "pears";`);
    const page = (await probe.objects()).byId;
    await inPage(app, "controls.openSettings();");
    const settings = (await probe.objects()).byId;
    await inPage(app, "controls.openCloseDialog();");
    const closing = (await probe.objects()).nodes.find((node) => node.role === "dialog");
    await inPage(app, "controls.closeCloseDialog();");
    await click(app, "pinBtn");
    const freed = (await probe.objects()).byId.pinBtn;
    await click(app, "pinBtn");
    const seen = (node) => [node?.role, node?.name, node?.description];
    assert.deepEqual(
      {
        find: seen(page.findInput),
        replace: seen(page.replaceInput),
        historySearch: seen(page.historySearch),
        editor: seen(page.editor),
        pinned: [...seen(page.pinBtn), page.pinBtn?.states.includes("pressed")],
        freed: [...seen(freed), freed?.states.includes("pressed")],
        settings: seen(page.settingsBtn),
        float: seen(page.collapseBtn),
        language: seen(settings.languageSelect),
        dark: seen(settings.darkModeInput),
        autostart: seen(settings.autostartInput),
        closeDialog: seen(closing),
      },
      {
        find: ["entry", "Find", ""],
        replace: ["entry", "Replace", ""],
        historySearch: ["entry", "Search history", ""],
        editor: ["entry", "Text", ""],
        pinned: ["toggle button", "Pin", "Always on top", true],
        freed: ["toggle button", "Free", "Always on top", false],
        settings: ["push button", "Settings", ""],
        float: ["push button", "Float", ""],
        language: ["combo box", "Language", "Follow system or choose manually"],
        dark: ["check box", "Dark mode", "Use a dark interface"],
        autostart: ["check box", "Launch at startup", "Currently disabled"],
        closeDialog: ["dialog", "Close Quillet?", "You can quit now, or keep it as a floating icon."],
      },
    );
    await app.driver.executeScript(`for (const id of ["findInput", "replaceInput", "historySearch"]) document.getElementById(id).value = "";`);
  });

  test("every control reached by the keyboard shows a ring of at least 3:1 against what is around it, in both looks", async () => {
    // WCAG's relative luminance of an [r, g, b] pixel, and the contrast of two.
    const luminance = (rgb) =>
      rgb.map((c) => c / 255).map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4))
        .reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
    const contrast = (a, b) => {
      const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
      return (light + 0.05) / (dark + 0.05);
    };
    const controls = [["settingsBtn", false], ["caseInput", false], ["clearBtn", false], ["autostartInput", true]];
    const seen = [];
    try {
      for (const dark of [false, true]) {
        await app.driver.executeScript("document.body.classList.toggle('dark', arguments[0])", dark);
        for (const [id, inSettings] of controls) {
          if (inSettings) await inPage(app, "controls.openSettings();");
          await app.driver.executeScript("document.getElementById(arguments[0]).focus()", id);
          // Reached by the keyboard, as a person reaches it: away and back.
          await keys(app, "shift+Tab", "Tab");
          const { left, top, width } = await app.driver.executeScript(
            "const r = document.getElementById(arguments[0]).getBoundingClientRect(); return { left: r.left, top: r.top, width: r.width };", id);
          const at = await app.geometry();
          const x = at.x + Math.round(left + width / 2);
          const file = await app.screenshot(`ring-${id}-${dark ? "dark" : "light"}`);
          // The ring runs 2 to 4 pixels outside the control, with what the control stands on
          // showing between the two.
          const ring = await pixelAt(app, file, [x, at.y + Math.round(top) - 3]);
          const around = await pixelAt(app, file, [x, at.y + Math.round(top) - 1]);
          const focused = await app.driver.executeScript("return document.activeElement.id");
          seen.push([id, dark ? "dark" : "light", focused, contrast(ring, around) >= 3 || `${ring} on ${around}: ${contrast(ring, around).toFixed(2)}`]);
          if (inSettings) await inPage(app, "controls.closeSettings();");
        }
      }
    } finally {
      await app.driver.executeScript("document.body.classList.remove('dark')");
    }
    assert.deepEqual(seen, [false, true].flatMap((dark) => controls.map(([id]) => [id, dark ? "dark" : "light", id, true])));
  });

  test("the floating icon names its keys, and its focus ring lies inside the tile", async () => {
    await keys(app, "Escape");
    await waitForShape(app, "icon");
    try {
      const rail = (await probe.objects()).byId.collapsedRail;
      assert.deepEqual([rail?.role, rail?.name, rail?.description], [
        "push button",
        "Expand Quillet",
        "Double-click, or press Enter or Space, to expand Quillet",
      ]);
      // The ring runs 3 to 5 pixels inside the tile's edge; the middle of the left side shows it.
      const at = await app.geometry();
      const edge = [at.x + 4, at.y + 28];
      const focused = await pixelAt(app, await app.screenshot("rail-focused"), edge);
      await app.driver.executeScript("document.activeElement.blur()");
      await sleep(300);
      const unfocused = await pixelAt(app, await app.screenshot("rail-unfocused"), edge);
      assert.equal((await pageState(app)).collapsed, true);
      assert.ok(focused.every((c) => c > 230), `ring ${focused}`);
      assert.ok(unfocused.some((c) => c < 200), `no ring ${unfocused}`);
      await app.driver.executeScript("document.getElementById('collapsedRail').focus()");
      await keys(app, "Return");
      await waitForShape(app, "expanded");
    } finally {
      // The stories after this one start from the expanded window whatever happened here.
      if ((await pageState(app)).collapsed) await app.invoke("expand_from_edge");
      await waitForShape(app, "expanded");
    }
  });

  test("after a load the editor has the focus: typed keys land in it", async () => {
    await app.driver.navigate().refresh();
    await app.waitForPage();
    await app.x("xdotool", "type", "--delay", "50", "typed");
    await waitFor(async () => (await found(app)).text === "typed", { what: "the typed text in the editor" });
    await click(app, "clearBtn");
  });

  test("Enter, Shift+Enter, F3 and Shift+F3 step through the matches and the focus stays in the find field", async () => {
    await inPage(app, `document.getElementById("editor").value = "one two one two one";
      search.runSearch(false);`);
    await keys(app, "ctrl+f");
    await app.x("xdotool", "type", "--delay", "50", "one");
    await waitFor(async () => (await found(app)).matches === "1/3 matches" && (await found(app)).selection[1] === 3, {
      what: "the typed find text",
    });
    const steps = [
      ["Return", "2/3 matches", [8, 11], "findInput"],
      ["Return", "3/3 matches", [16, 19], "findInput"],
      ["Return", "1/3 matches", [0, 3], "findInput"],
      ["shift+Return", "3/3 matches", [16, 19], "findInput"],
      ["F3", "1/3 matches", [0, 3], "findInput"],
      ["shift+F3", "3/3 matches", [16, 19], "findInput"],
    ];
    const seen = await stepThrough(app, steps, async () => {
      const now = await found(app);
      return [now.matches, now.selection, now.focused];
    });
    assert.deepEqual(seen, steps);
    assert.equal((await found(app)).text, "one two one two one");
    // From the editor F3 selects the next match there, as the Next button does.
    await app.driver.executeScript("document.getElementById('editor').focus()");
    const editorStep = [["F3", "1/3 matches", [0, 3], "editor"]];
    const fromEditor = await stepThrough(app, editorStep, async () => {
      const now = await found(app);
      return [now.matches, now.selection, now.focused];
    });
    assert.deepEqual(fromEditor, editorStep);
    await app.driver.executeScript("document.getElementById('findInput').value = ''");
    await click(app, "clearBtn");
  });

  test("the history list is one tab stop: arrows, Home and End move in it, Enter restores the third entry", async () => {
    await writeHistory(app);
    const { byId } = await probe.objects();
    assert.deepEqual([byId.historyList?.role, byId.historyList?.name], ["list box", "History"]);
    await app.driver.executeScript("document.getElementById('historySearch').focus()");
    const at = (key, position) => [key, "history-item", String(position), "30", 1];
    const steps = [at("Tab", 1), at("End", 30), at("Up", 29), at("Home", 1), at("Up", 1), at("Down", 2), at("Down", 3)];
    const seen = await stepThrough(app, steps, async () => {
      const entry = await focusedEntry(app);
      return [entry.className, entry.posinset, entry.setsize, entry.tabStops];
    });
    assert.deepEqual(seen, steps);
    await keys(app, "Return");
    await waitFor(async () => (await found(app)).text === "Text of entry 3", { what: "the third entry restored" });
    const out = [["Tab", "editor", null], ["shift+Tab", "", "3"]];
    const seenOut = await stepThrough(app, out, async () => {
      const entry = await focusedEntry(app);
      return [entry.id, entry.posinset];
    });
    // One Tab leaves the list for the editor; Shift+Tab comes back to the entry last used.
    assert.deepEqual(seenOut, out);
  });
});
