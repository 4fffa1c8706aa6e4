#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::history {

// Text facts stored with a snapshot. `text` is UTF-8; "characters" are Unicode scalar values.

// Whether `scalar` has the Unicode White_Space property.
bool is_white_space(char32_t scalar);

// The words of `text` (split at White_Space, empty pieces dropped) joined by one space and
// cut after the first `kTitleMaxChars` characters; `kBlankTitle` when there is no word.
std::string title_of(std::string_view text);

// Lines separated by line feeds; a final line feed opens no further line. Carriage returns
// are ordinary characters.
std::uint64_t line_count_of(std::string_view text);

std::uint64_t char_count_of(std::string_view text);

}  // namespace quillet::history
