/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions. Two tables cover broken
 * input, where the number of replacement characters matters as much as their presence. A final
 * loop sends code points through both functions and expects them back unchanged.
 */
#include "page/utf.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillet::page {
namespace {

using namespace std::string_literals;

TEST(Utf16FromUtf8, ConvertsAndReplacesEachBrokenPartWithOneReplacementCharacter) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  };
  // A truncated start of a valid character is replaced as one part, so f0 9f 98 gives one U+FFFD.
  // Bytes that could never begin a valid character are replaced singly: a0 may not follow ed, so
  // the encoded surrogate ed a0 80 gives three.
  const Case cases[] = {
      {"ASCII, with a NUL", "a\0b"s, u"a\0b"s},
      {"two-, three- and four-byte characters", "ü无😀", u"ü无😀"},
      {"the largest code point", "\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
      {"a Latin-1 byte", "caf\xe9!", u"caf\uFFFD!"},
      {"a stray continuation byte", "a\x80z", u"a\uFFFDz"},
      {"a cut-off character at the end", "ab\xe6\x97", u"ab\uFFFD"},
      {"a cut-off character before ASCII", "\xf0\x9f\x98z", u"\uFFFDz"},
      {"an overlong slash", "\xc0\xaf", u"\uFFFD\uFFFD"},
      {"an overlong three-byte form", "\xe0\x80\xaf", u"\uFFFD\uFFFD\uFFFD"},
      {"an encoded surrogate", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"a byte that never starts anything", "\xff", u"\uFFFD"},
      {"empty", "", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_from_utf8(c.utf8), c.utf16) << c.name;
}

TEST(Utf8FromUtf16, ConvertsAndReplacesUnpairedSurrogates) {
  struct Case {
    const char* name;
    std::u16string utf16;
    std::string utf8;
  };
  // In the row with three units the first high surrogate has no partner and is replaced, while the
  // second still pairs with the low one.
  const Case cases[] = {
      {"text with a pair", u"ü无😀", "ü无😀"},
      {"a lone high surrogate at the end", u"a\xD83D"s, "a\xef\xbf\xbd"},
      {"a lone low surrogate", u"\xDE00z"s, "\xef\xbf\xbdz"},
      {"two high surrogates then a low one", u"\xD83D\xD83D\xDE00"s, "\xef\xbf\xbd😀"},
      {"empty", u"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_from_utf16(c.utf16), c.utf8) << c.name;
}

TEST(Utf, EveryCodePointGoesThereAndBack) {
  // Takes every code point below U+30000 and then each 257th, which keeps the loop short.
  for (char32_t code = 0; code <= 0x10FFFF; code += (code < 0x30000 ? 1 : 0x101)) {
    // Surrogates are no characters by themselves and would come back as U+FFFD.
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    std::u16string one;
    if (code < 0x10000) {
      one.push_back(static_cast<char16_t>(code));
    } else {
      // For U+1F600 the rest is 0xF600: its upper bits 0x3D give D83D, its lower ten bits 0x200
      // give DE00.
      one.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      one.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    }
    ASSERT_EQ(utf16_from_utf8(utf8_from_utf16(one)), one) << std::hex << static_cast<unsigned>(code);
  }
}

}  // namespace
}  // namespace quillet::page
