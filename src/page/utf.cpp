/*
 * Converts between UTF-8 and UTF-16 one code point at a time: a decoding step yields a code point
 * or U+FFFD, and an append helper writes it in the other encoding. Both loops advance by at least
 * one unit per step, so broken input cannot stall them.
 */
#include "page/utf.hpp"

#include <cstdint>

namespace quillet::page {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void append_utf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<char16_t>(code));
    return;
  }
  // U+1F600 leaves 0xF600 here, whose upper and lower ten bits give the pair 0xD83D 0xDE00.
  code -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
}

void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The code point starting at `text[at]`, and how many bytes it took; a broken sequence gives
// U+FFFD over its maximal part: the lead byte and the continuation bytes that were still
// allowed after it (the second byte's range depends on the lead, which rules out overlong
// forms, surrogates and values past U+10FFFF).
char32_t decode_utf8(std::string_view text, std::size_t at, std::size_t& used) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  // Counts the lead at once, so that a return on a bad lead still moves the caller on.
  used = 1;
  if (lead < 0x80) return lead;
  std::size_t length = 0;
  char32_t code = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  // 0xC0 and 0xC1 could only begin overlong forms, and 0x80 to 0xBF are continuation bytes; as
  // leads they fall through to the last branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kReplacement;
  }
  for (std::size_t i = 1; i < length; ++i) {
    // The offending byte is not counted in `used`, so the caller decodes it anew as a lead: E2 82
    // 41 gives one U+FFFD for two bytes, then "A".
    if (at + i >= text.size() || byte(at + i) < low || byte(at + i) > high) return kReplacement;
    code = (code << 6) | (byte(at + i) & 0x3F);
    used = i + 1;
    // A narrowed range applies to the second byte only; later ones may be any continuation byte.
    low = 0x80;
    high = 0xBF;
  }
  return code;
}

}  // namespace

std::u16string utf16_from_utf8(std::string_view utf8) {
  std::u16string out;
  // Enough for the whole result, as no sequence yields more UTF-16 units than it has bytes.
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t used = 0;
    append_utf16(out, decode_utf8(utf8, at, used));
    at += used;
  }
  return out;
}

std::string utf8_from_utf16(std::u16string_view utf16) {
  std::string out;
  // Only a starting size: a single unit can become three bytes.
  out.reserve(utf16.size());
  for (std::size_t at = 0; at < utf16.size(); ++at) {
    const char16_t unit = utf16[at];
    char32_t code = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < utf16.size() && utf16[at + 1] >= 0xDC00 &&
        utf16[at + 1] <= 0xDFFF) {
      code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (utf16[at + 1] - 0xDC00);
      // Skips the low surrogate just used; the loop's own step passes the high one.
      ++at;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // Only the unpaired surrogate is replaced; the unit after it is read on its own.
      code = kReplacement;
    }
    append_utf8(out, code);
  }
  return out;
}

}  // namespace quillet::page
