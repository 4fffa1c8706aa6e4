/*
 * Turns the locale names GLib reports into language tags for the web engine, dropping names that
 * are no language and repeats while keeping the order of preference.
 */
#include "linux/desktop_languages.hpp"

#include <glib.h>

#include <algorithm>
#include <optional>

namespace quillet::gtk {

namespace {

// Empty text is refused, so "en_" with its empty territory gives no tag.
bool all_of_ascii(std::string_view text, bool (*accept)(char)) {
  return !text.empty() && std::ranges::all_of(text, accept);
}

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_alnum(char c) { return ascii_letter(c) || (c >= '0' && c <= '9'); }

// language[_territory][.codeset][@modifier] as language[-territory]; nothing for a name that
// is not of that form (C, POSIX, a path), since the engine would pass it on to the page.
std::optional<std::string> language_tag(std::string_view locale) {
  // "de_AT.UTF-8@euro" is cut to "de_AT" and ends up as "de-AT".
  locale = locale.substr(0, locale.find_first_of(".@"));
  const auto separator = locale.find('_');
  const std::string_view language = locale.substr(0, separator);
  // "C" fails on its length, but "POSIX" is five letters and has to be named.
  if (language.size() < 2 || language.size() > 8 || !all_of_ascii(language, ascii_letter) || language == "POSIX") {
    return std::nullopt;
  }
  if (separator == std::string_view::npos) return std::string(language);
  const std::string_view territory = locale.substr(separator + 1);
  if (!all_of_ascii(territory, ascii_alnum)) return std::nullopt;
  return std::string(language) + "-" + std::string(territory);
}

}  // namespace

std::vector<std::string> language_tags(std::span<const std::string_view> locale_names) {
  std::vector<std::string> tags;
  for (const std::string_view name : locale_names) {
    auto tag = language_tag(name);
    // "de_AT.UTF-8", "de_AT", "de" and "C" give "de-AT" and "de".
    if (tag && std::ranges::find(tags, *tag) == tags.end()) tags.push_back(std::move(*tag));
  }
  return tags;
}

std::vector<std::string> desktop_language_tags() {
  std::vector<std::string_view> names;
  // The views point into GLib's own strings; language_tags() copies what it keeps.
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) names.emplace_back(*name);
  return language_tags(names);
}

}  // namespace quillet::gtk
