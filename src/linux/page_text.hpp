#pragma once

#include <string>

namespace quillet::gtk {

// `text` as the page may receive it: valid UTF-8 throughout, each byte that is not (and each
// NUL, which the engine's C strings would end at) replaced by U+FFFD, so an error text about
// a path that is no UTF-8 arrives whole instead of failing the answer. A text that is valid
// already (every answer built from the history is) is handed back as it is, without a copy.
std::string page_text(std::string text);

}  // namespace quillet::gtk
