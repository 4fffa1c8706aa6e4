// The languages the page speaks, and which of them a reader gets.
import en from "../texts/en.js";
import ja from "../texts/ja.js";
import ko from "../texts/ko.js";
import zhCN from "../texts/zh-CN.js";
import zhTW from "../texts/zh-TW.js";

/**
 * In the order the language select lists them. `name` is the language's own name, so each
 * reader can find their language whatever the page speaks now; `prefixes` are the beginnings
 * of the system's language tags (lower case) that choose it.
 */
export const languages = [
  { code: "zh-CN", name: "简体中文", prefixes: ["zh"], texts: zhCN },
  { code: "zh-TW", name: "繁體中文", prefixes: ["zh-tw", "zh-hk", "zh-mo"], texts: zhTW },
  { code: "en", name: "English", prefixes: ["en"], texts: en },
  { code: "ja", name: "日本語", prefixes: ["ja"], texts: ja },
  { code: "ko", name: "한국어", prefixes: ["ko"], texts: ko },
];

/** The language of a tag or choice that none of the others takes, and of missing texts. */
export const fallbackLanguage = "zh-CN";

/** The texts of the language `code`, or undefined for a code that is none of ours. */
export function textsOf(code) {
  return languages.find((language) => language.code === code)?.texts;
}

/**
 * The first of the `preferred` language tags that a language of ours takes, or the fallback.
 * Where several prefixes begin a tag the longest wins, so "zh-HK" is traditional Chinese
 * while "zh" and "zh-Hant-TW" are simplified.
 */
export function detectLanguage(preferred) {
  for (const entry of preferred) {
    if (!entry) continue;
    const code = longestPrefixMatch(entry.toLowerCase());
    if (code !== undefined) return code;
  }
  return fallbackLanguage;
}

function longestPrefixMatch(tag) {
  let best;
  let bestLength = 0;
  for (const { code, prefixes } of languages) {
    for (const prefix of prefixes) {
      if (prefix.length > bestLength && tag.startsWith(prefix)) {
        best = code;
        bestLength = prefix.length;
      }
    }
  }
  return best;
}

/**
 * The language for a stored `choice`: detected from the `preferred` tags for "auto", the
 * choice itself when it is one of ours (exactly as stored), else the fallback.
 */
export function resolveLanguage(choice, preferred) {
  if (choice === "auto") return detectLanguage(preferred);
  return textsOf(choice) === undefined ? fallbackLanguage : choice;
}
