/*
 * Checks the title, the line and character counts and the white-space rule that the history
 * applies to a text. The title and count tests walk tables of named cases and print the case's
 * name on a mismatch. The white-space test compares is_white_space with the system's Unicode data
 * for each code point up to U+10FFFF, so that data file must be installed.
 */
#include "history/text_stats.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <set>
#include <string>

#include "records.hpp"

namespace quillet::history {
namespace {

using testing::utf8;

struct TitleCase {
  std::string name;
  std::string content;
  std::string title;
};

TEST(Title, FollowsTheWordRules) {
  const std::string letters40 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
  const std::string letters31 = letters40.substr(0, 31);
  const std::string letters32 = letters40.substr(0, 32);
  const std::string grinning = utf8(0x1F600);
  std::string e_acute_20;
  // One round adds 2 scalars in 3 bytes, so the text has 40 scalars. A title of 32 scalars keeps
  // 16 pairs, hence the expected 16 * 3 = 48 bytes.
  for (int i = 0; i < 20; ++i) e_acute_20 += "e" + utf8(0x0301);
  // A title holds at most 32 scalars and is not trimmed after the cut: 31 letters and " more" keep
  // the space as the 32nd scalar, while 32 letters leave no room for it.
  const TitleCase cases[] = {
      {"empty", "", "空白文本"},
      {"only_white_space", "   \n\t", "空白文本"},
      {"only_unicode_white_space", utf8(0x3000) + utf8(0x00A0) + utf8(0x2028), "空白文本"},
      {"runs_collapse", "  Hello\n\n   world  ", "Hello world"},
      {"cut_inside_a_word", letters40, letters32},
      {"cut_just_after_a_space", letters31 + " more", letters31 + " "},
      {"no_space_left_at_an_exact_end", letters32 + " more", letters32},
      {"cut_counts_scalars_not_bytes", letters31 + grinning + grinning, letters31 + grinning},
      {"cjk_and_emoji_kept_whole", "日本語" + grinning, "日本語" + grinning},
      {"combining_marks_count_alone", e_acute_20, e_acute_20.substr(0, 16 * 3)},
      {"unicode_separators_split",
       "a" + utf8(0x3000) + "b" + utf8(0x00A0) + "c" + utf8(0x0085) + "d" + utf8(0x2029) + "e" + utf8(0x1680) + "f",
       "a b c d e f"},
      {"crlf_is_white_space", "one\r\ntwo\rthree", "one two three"},
      {"zero_width_space_is_no_separator", "a" + utf8(0x200B) + "b", "a" + utf8(0x200B) + "b"},
      {"mongolian_vowel_separator_is_no_separator", "a" + utf8(0x180E) + "b", "a" + utf8(0x180E) + "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(title_of(c.content), c.title) << c.name;
}

struct CountCase {
  std::string name;
  std::string content;
  std::uint64_t lines;
  std::uint64_t chars;
};

TEST(Counts, LinesAtLineFeedsAndCharactersAsScalars) {
  // A feed ends a line, and text after the last feed counts as one more: "a\n" has 1 line, "a\nb"
  // has 2.
  const CountCase cases[] = {
      {"empty", "", 0, 0},
      {"white_space", "   \n\t", 2, 5},
      {"final_feed_opens_no_line", "a\n", 1, 2},
      {"two_lines", "a\nb", 2, 3},
      {"lone_feed", "\n", 1, 1},
      {"two_feeds", "\n\n", 2, 2},
      {"crlf", "a\r\nb", 2, 4},
      {"carriage_return_is_ordinary", "a\rb", 1, 3},
      {"cjk_and_emoji", "日本語" + utf8(0x1F600), 1, 4},
      {"combining_mark_counts", "e" + utf8(0x0301), 1, 2},
      {"hello_world", "Hello\nworld", 2, 11},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line_count_of(c.content), c.lines) << c.name;
    EXPECT_EQ(char_count_of(c.content), c.chars) << c.name;
  }
}

// The White_Space code points as the Unicode data files shipped by the system list them.
std::set<char32_t> white_space_from_unicode_data() {
  std::set<char32_t> found;
  std::ifstream prop_list("/usr/share/unicode/PropList.txt");
  for (std::string line; std::getline(prop_list, line);) {
    const auto semicolon = line.find(';');
    // The 14 characters compared include the space after the name, so a longer property name that
    // merely starts the same does not match.
    if (semicolon == std::string::npos || line.compare(semicolon, 14, "; White_Space ") != 0) continue;
    unsigned first = 0;
    unsigned last = 0;
    auto [end, error] = std::from_chars(line.data(), line.data() + semicolon, first, 16);
    // A line names one code point or a range: 0020 stays 0020 to 0020, while 0009..000D adds five.
    last = first;
    if (error == std::errc() && end[0] == '.' && end[1] == '.') std::from_chars(end + 2, line.data() + semicolon, last, 16);
    for (unsigned c = first; c <= last; ++c) found.insert(c);
  }
  return found;
}

TEST(WhiteSpace, MatchesTheUnicodeCharacterDatabase) {
  const auto expected = white_space_from_unicode_data();
  // A missing file yields an empty set, which would otherwise show up as a misleading mismatch at
  // the first white-space character.
  ASSERT_FALSE(expected.empty()) << "/usr/share/unicode/PropList.txt (package unicode-data) is missing";
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(is_white_space(c), expected.contains(c)) << "U+" << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace quillet::history
