/*
 * Runs page_text() over whole and broken strings and checks that bytes which are not valid UTF-8,
 * and NULs, turn into U+FFFD while the text around them survives.
 */
#include "linux/page_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillet::gtk {
namespace {

TEST(PageText, EveryTextArrivesWholeAsValidUtf8) {
  using namespace std::string_literals;
  const std::string replacement = "\xef\xbf\xbd";
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // The cut-off character has two bytes left and each gets its own replacement.
  const Case cases[] = {
      {"valid text unchanged", "无法读取历史记录: ok ü 😀", "无法读取历史记录: ok ü 😀"},
      {"a Latin-1 path", "无法获取程序路径: /opt/caf\xe9/quillet", "无法获取程序路径: /opt/caf" + replacement + "/quillet"},
      {"a cut-off character", "abc\xe6\x97", "abc" + replacement + replacement},
      {"a NUL inside", "before\0after"s, "before" + replacement + "after"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(page_text(c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace quillet::gtk
