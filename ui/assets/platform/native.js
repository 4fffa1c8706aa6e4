// The native side as the page sees it: its eleven commands, its six events, the two window
// moves and the clipboard's text. Every command and event name stands here and nowhere else.

const invoke = (command, args) => window.quillet.invoke(command, args);
const listen = (event, handler) => window.quillet.listen(event, handler);

/**
 * The stored snapshots against the listing that answered `mark` ("" for none):
 * `{ mark, whole, items, limit }`, where `items` is the whole listing when `whole`, and
 * otherwise only the records stored since, newest first, to go before that listing's,
 * `limit` records at most.
 */
export const listHistorySince = (mark) => invoke("list_history_since", { mark });
/**
 * Stores a snapshot. Its texts go as well-formed Unicode: a text area can hold half of a
 * surrogate pair, which the history's UTF-8 cannot, so such a half goes as U+FFFD.
 */
export const saveSnapshot = ({ content, find, replace, ...rest }) =>
  invoke("save_snapshot", {
    payload: { ...rest, content: content.toWellFormed(), find: find.toWellFormed(), replace: replace.toWellFormed() },
  });
/**
 * Keeps the editor's text apart from the history, so that a crash loses none of it; an empty
 * text says there is nothing to keep.
 */
export const saveDraft = (content) => invoke("save_draft", { content: content.toWellFormed() });
/** The text kept by `saveDraft` (empty when none): what the editor held when the page last ended. */
export const readDraft = () => invoke("read_draft");
export const setPinned = (pinned) => invoke("set_pinned", { pinned });
export const getAutostartEnabled = () => invoke("get_autostart_enabled");
export const setAutostartEnabled = (enabled) => invoke("set_autostart_enabled", { enabled });
/** Starts the collapse into the floating icon; `onCollapsed` or `onCollapseFailed` reports how it ended. */
export const collapseToFloat = () => invoke("collapse_to_edge", { edge: "float" });
export const expandFromFloat = () => invoke("expand_from_edge");
export const closeApp = () => invoke("close_app");

export const onCollapsed = (handler) => listen("dock-collapsed", handler);
export const onExpanded = (handler) => listen("dock-expanded", handler);
export const onCollapseFailed = (handler) => listen("dock-collapse-failed", handler);
/** A click on the tray icon, asking for the window back. */
export const onTrayExpandRequested = (handler) => listen("tray-expand-requested", handler);
/** A request to close the window (its close button, Alt+F4), which the page answers. */
export const onCloseRequested = (handler) => listen("close-choice-requested", handler);
/**
 * The program is about to end: `handler` stores what the page still holds. The program waits
 * for the promise it returns, a short while at most.
 */
export const onQuitting = (handler) => listen("quitting", handler);
/** Whether this page was loaded again after the engine's process that showed it had ended. */
export const wasRestarted = () => new URLSearchParams(window.location.search).has("restarted");

/**
 * The clipboard's text, in whatever text form its owner offers it; empty when it holds
 * nothing, null when it holds something other than text (an image, say).
 * Read by the window shell, so that the clipboard stays with the program that owns it.
 */
export const readClipboardText = () => window.quillet.readClipboardText();

/**
 * Has the window shell tell `text` to a screen reader that reads no live region of this page
 * (Orca in WebKitGTK). Where the shell offers no such thing (WebView2, whose screen readers
 * read the live regions) it does nothing; a failure changes nothing either.
 */
export const announce = (text) => Promise.resolve(window.quillet.announce?.(text)).catch(() => {});
/** Whether the window shell tells texts to the screen reader itself (see `announce`). */
export const tellsScreenReader = () => typeof window.quillet.announce === "function";

/** Moves the window with the pointer, as the window manager's own title bar would. */
export const startDragging = () => window.quillet.startDragging();
export const toggleMaximize = () => window.quillet.toggleMaximize();
