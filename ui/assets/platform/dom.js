// The few DOM helpers every part of the page uses.

export const byId = (id) => document.getElementById(id);

/**
 * Shows `text` in the live region `element` so that a screen reader announces it: as a new
 * paragraph each time, because WebKitGTK reports a change of the plain text in a region to no
 * one, but a paragraph added to it as a new child, which screen readers read out.
 */
export function writeLive(element, text) {
  if (element.textContent === text) return;
  const paragraph = document.createElement("p");
  paragraph.textContent = text;
  element.replaceChildren(paragraph);
}

/** Calls `handler` on every `type` event of the element `id`. */
export function on(id, type, handler) {
  byId(id).addEventListener(type, handler);
}
