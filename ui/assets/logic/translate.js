// The texts of the language in use, looked up by key with their placeholders filled in.
import { fallbackLanguage, textsOf } from "./languages.js";

// History records name their action by code; the pane shows it under these keys.
const actionKeys = {
  paste: "paste",
  copy: "copy",
  manual: "actionManual",
  autosave: "actionAutosave",
  replace: "replace",
  replace_all: "replaceAll",
};

let currentLanguage = fallbackLanguage;

/** Makes `code` (one of ours) the language of every later `translate` and `timeStamp`. */
export function useLanguage(code) {
  currentLanguage = code;
}

/**
 * The text of `key` in the language in use, else in the fallback language, else the key
 * itself; every "{name}" of `values` replaced by that value. Other placeholders stay.
 */
export function translate(key, values = {}) {
  const text = lookUp(currentLanguage, key) ?? lookUp(fallbackLanguage, key) ?? key;
  return Object.entries(values).reduce(
    // A replacer function, so that "$&" and the like in a value stay literal.
    (filled, [name, value]) => filled.replaceAll("{" + name + "}", () => String(value)),
    text,
  );
}

function lookUp(language, key) {
  const table = textsOf(language);
  return table !== undefined && Object.hasOwn(table, key) ? table[key] : undefined;
}

/** The shown name of a history record's action code; an unknown code is looked up as a key. */
export function actionLabel(code) {
  return translate(Object.hasOwn(actionKeys, code) ? actionKeys[code] : code);
}

/** The local time of day, on the 24-hour clock, as the language in use writes it. */
export function timeStamp() {
  return new Date().toLocaleTimeString(currentLanguage, { hourCycle: "h23" });
}
