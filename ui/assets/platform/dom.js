// The few DOM helpers every part of the page uses.

export const byId = (id) => document.getElementById(id);

/** Calls `handler` on every `type` event of the element `id`. */
export function on(id, type, handler) {
  byId(id).addEventListener(type, handler);
}
