#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::gtk {

// The language tags (BCP 47, as the page's engine and `navigator.languages` speak them) of
// POSIX locale names, in their order: "zh_TW.UTF-8" is "zh-TW", "sr_RS@latin" is "sr-RS".
// The C and POSIX locales name no language and are left out, as is a name seen before.
std::vector<std::string> language_tags(std::span<const std::string_view> locale_names);

// The desktop's languages as GTK programs read them: LANGUAGE, then LC_ALL, LC_MESSAGES and
// LANG (GLib's own reading of them), as language tags. Empty when they name no language.
std::vector<std::string> desktop_language_tags();

}  // namespace quillet::gtk
