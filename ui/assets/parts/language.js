// The page in the chosen language: the stored choice, the language select, and the texts of
// the markup. Applying a language announces itself, so that every part redraws the texts it
// writes itself.
import { byId, on } from "../platform/dom.js";
import { languages, resolveLanguage } from "../logic/languages.js";
import { translate, useLanguage } from "../logic/translate.js";

const languageKey = "quillet.language";
const LANGUAGE_APPLIED = "quillet:language-applied";

/** "auto" or a language code, as the language select last stored it. */
export function storedLanguageChoice() {
  return localStorage.getItem(languageKey) || "auto";
}

/** Runs `redraw` after every application of a language, once the markup's texts are written. */
export function onLanguageApplied(redraw) {
  document.addEventListener(LANGUAGE_APPLIED, redraw);
}

/** Writes every text of the page anew in the language the stored choice resolves to. */
export function applyLanguage() {
  const language = resolveLanguage(storedLanguageChoice(), [navigator.language, ...(navigator.languages ?? [])]);
  useLanguage(language);
  document.documentElement.lang = language;
  writeMarkupTexts();
  document.dispatchEvent(new Event(LANGUAGE_APPLIED));
}

function writeMarkupTexts() {
  for (const element of document.querySelectorAll("[data-i18n]")) {
    element.textContent = translate(element.dataset.i18n);
  }
  for (const element of document.querySelectorAll("[data-i18n-placeholder]")) {
    element.placeholder = translate(element.dataset.i18nPlaceholder);
  }
  for (const element of document.querySelectorAll("[data-i18n-title]")) {
    setTooltip(element, element.dataset.i18nTitle);
  }
  for (const element of document.querySelectorAll("[data-i18n-aria-label]")) {
    element.setAttribute("aria-label", translate(element.dataset.i18nAriaLabel));
  }
}

/**
 * Gives `element` the text of `key` as its tooltip, unless that only repeats its label: a
 * screen reader would read it out twice, as the name and again as the description.
 */
export function setTooltip(element, key) {
  const tooltip = translate(key);
  if (tooltip === element.textContent.trim()) element.removeAttribute("title");
  else element.title = tooltip;
}

// Each language is offered under its own name, after the "auto" option of the markup.
function addLanguageOptions() {
  const options = languages.map(({ code, name }) => new Option(name, code));
  byId("languageSelect").append(...options);
}

// The engine changes the closed select's value on every arrow key; applying each would switch
// the whole page through languages the person may not read on the way to theirs. A choice
// made with the keys is applied by Enter or by leaving the select; one made with the pointer
// (from the open list) at once.
const choosingKeys = new Set(["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Home", "End", "PageUp", "PageDown"]);
let choosingByKeys = false;

function applyChoice(select) {
  choosingByKeys = false;
  if (select.value === storedLanguageChoice()) return;
  localStorage.setItem(languageKey, select.value);
  applyLanguage();
}

function followKeys(event) {
  if (choosingKeys.has(event.key)) choosingByKeys = true;
  if (event.key === "Enter") applyChoice(event.target);
}

/** Offers the languages in the select, and applies a new choice or new system languages. */
export function initLanguage() {
  addLanguageOptions();
  on("languageSelect", "keydown", followKeys);
  on("languageSelect", "change", (event) => choosingByKeys || applyChoice(event.target));
  on("languageSelect", "blur", (event) => choosingByKeys && applyChoice(event.target));
  window.addEventListener("languagechange", () => applyLanguage());
}
