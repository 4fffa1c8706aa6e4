/*
 * Derives a snapshot's title, line count and character count from its UTF-8 text. The title walk
 * decodes one scalar at a time to find white space, while both counts look only at bytes and
 * decode nothing. No state is kept between calls.
 */
#include "history/text_stats.hpp"

#include <algorithm>
#include <cstddef>

#include "history/history_item.hpp"

namespace quillet::history {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Byte length of the UTF-8 sequence that `lead` starts; a stray byte counts as one, so the
// walk below never stalls or runs past the text even on malformed input.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

struct Scalar {
  char32_t value;
  std::string_view bytes;
};

Scalar scalar_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  // The cap keeps a sequence cut off by the end of the text from being read past it.
  const std::size_t length = std::min(sequence_length(lead), text.size() - pos);
  constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // The bytes E3 80 80 start as 3, become 0xC0, then 0x3000, which counts as white space.
  char32_t value = lead & kLeadMask[length];
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  return {value, text.substr(pos, length)};
}

}  // namespace

bool is_white_space(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string title_of(std::string_view text) {
  std::string title;
  std::size_t chars = 0;
  bool space_pending = false;
  for (std::size_t pos = 0; pos < text.size() && chars < kTitleMaxChars;) {
    const Scalar scalar = scalar_at(text, pos);
    pos += scalar.bytes.size();
    if (is_white_space(scalar.value)) {
      // Leading white space sets nothing, and a run leaves one pending space, written only once
      // another word follows.
      space_pending = !title.empty();
      continue;
    }
    if (space_pending) {
      title.push_back(' ');
      space_pending = false;
      // The joining space counts towards the limit, so a title cut here ends in it.
      if (++chars == kTitleMaxChars) break;
    }
    title.append(scalar.bytes);
    ++chars;
  }
  return title.empty() ? std::string(kBlankTitle) : title;
}

std::uint64_t line_count_of(std::string_view text) {
  if (text.empty()) return 0;
  const auto feeds = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  // "a\nb" has one feed and gives 2; "a\n" gives 1.
  return text.back() == '\n' ? feeds : feeds + 1;
}

std::uint64_t char_count_of(std::string_view text) {
  // A two-byte character such as C3 A9 counts once, through its lead byte.
  return static_cast<std::uint64_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation(static_cast<unsigned char>(c)); }));
}

}  // namespace quillet::history
