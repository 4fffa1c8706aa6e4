/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions, the input they must refuse,
 * and the text made from a system error code.
 */
#include "windows/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillet::win32 {
namespace {

TEST(Utf8Utf16, RoundTripsEveryPlane) {
  struct Case {
    const char* name;
    std::string utf8;
    std::wstring utf16;
  };
  // The surrogate pair is U+1F600: less 0x10000 leaves 0xF600, whose upper bits give 0xD83D and
  // lower ten 0xDE00. The NUL case passes its length, as a plain literal would end after "a".
  for (const Case& c : {
           Case{"empty", "", L""},
           Case{"ASCII path", "C:\\Tools\\app.exe", L"C:\\Tools\\app.exe"},
           Case{"Chinese", "无法读取历史记录", L"\u65e0\u6cd5\u8bfb\u53d6\u5386\u53f2\u8bb0\u5f55"},
           Case{"accents", "Ünïcødé", L"\u00dcn\u00efc\u00f8d\u00e9"},
           Case{"beyond the BMP (a surrogate pair)", "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
           Case{"embedded NUL", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
       }) {
    auto wide = to_utf16(c.utf8);
    ASSERT_TRUE(wide) << c.name << ": " << wide.error();
    EXPECT_EQ(*wide, c.utf16) << c.name;
    auto narrow = to_utf8(c.utf16);
    ASSERT_TRUE(narrow) << c.name << ": " << narrow.error();
    EXPECT_EQ(*narrow, c.utf8) << c.name;
  }
}

TEST(Utf8Utf16, RefusesWhatDoesNotConvertInsteadOfGuessing) {
  // In turn: a byte UTF-8 never uses, a lead byte without its continuation, and an encoded
  // surrogate (U+D800).
  for (const std::string& broken : {std::string("\xFF"), std::string("ab\xC3"), std::string("\xED\xA0\x80")}) {
    EXPECT_FALSE(to_utf16(broken)) << "UTF-8 bytes " << testing::PrintToString(broken);
  }
  for (const std::wstring& broken : {std::wstring(L"\xD83D"), std::wstring(L"x\xDE00y")}) {
    EXPECT_FALSE(to_utf8(broken)) << "a lone surrogate";
  }
}

TEST(SystemMessage, DescribesTheErrorWithoutATrailingLineBreak) {
  const std::string message = system_message(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(message.empty());
  EXPECT_NE(message.back(), '\n');
  EXPECT_NE(message.back(), '\r');
  // ERROR_FILE_NOT_FOUND is 2, so this rules out a bare number in place of a description.
  EXPECT_NE(message, "error 2");
}

}  // namespace
}  // namespace quillet::win32
