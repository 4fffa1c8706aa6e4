#pragma once

#include <string>
#include <string_view>

namespace quillet::json {

// Appends `text` (UTF-8) as a JSON string literal. The escaping is fixed byte for byte,
// because history lines are compared and appended as stored text: `"` and `\` get a
// backslash, U+0008/9/A/C/D use their short forms, every other control character below
// U+0020 becomes \u00xx with lowercase hex, and everything else (the solidus, U+007F and
// all non-ASCII) is written as itself.
void append_string(std::string& out, std::string_view text);

std::string quoted(std::string_view text);

inline std::string_view boolean(bool value) { return value ? "true" : "false"; }

inline constexpr std::string_view null = "null";

}  // namespace quillet::json
