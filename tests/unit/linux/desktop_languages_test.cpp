/*
 * Checks how locale names become language tags and which environment variable supplies them. The
 * first test passes names straight to language_tags; the second sets the four variables and reads
 * the outcome through desktop_language_tags.
 */
#include "linux/desktop_languages.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillet::gtk {
namespace {

TEST(LanguageTags, TurnLocaleNamesIntoTheEnginesTagsInOrder) {
  struct Case {
    std::vector<std::string_view> names;
    std::vector<std::string> tags;
  };
  // The codeset and the modifier are cut, the underscore becomes a hyphen, and repeats are
  // dropped: sr_RS@latin, sr@latin and sr give sr-RS and sr. C, POSIX and malformed names give no
  // tag.
  const Case cases[] = {
      {{"ja", "en", "C"}, {"ja", "en"}},
      {{"zh_TW.UTF-8", "zh_TW", "zh.UTF-8", "zh", "C"}, {"zh-TW", "zh"}},
      {{"sr_RS@latin", "sr@latin", "sr"}, {"sr-RS", "sr"}},
      {{"de_DE.ISO-8859-1"}, {"de-DE"}},
      {{"C.UTF-8", "C", "POSIX"}, {}},
      {{"", "/etc/passwd", "e", "en_", "fr_F-R"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(language_tags(c.names), c.tags) << testing::PrintToString(c.names);
}

// The order GTK programs read the variables in; an empty one counts as not set.
TEST(DesktopLanguageTags, FollowLanguageThenLcAllThenLcMessagesThenLang) {
  struct Case {
    const char* language;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    std::vector<std::string> tags;
  };
  // The first variable that is set decides alone: LC_ALL=C.UTF-8 gives no tags, although LANG
  // names English.
  const Case cases[] = {
      {"ja:en", "", "", "en_US.UTF-8", {"ja", "en"}},
      {"", "ko_KR.UTF-8", "ja_JP.UTF-8", "en_US.UTF-8", {"ko-KR", "ko"}},
      {nullptr, nullptr, "ja_JP.UTF-8", "en_US.UTF-8", {"ja-JP", "ja"}},
      {nullptr, nullptr, nullptr, "fr_FR.UTF-8", {"fr-FR", "fr"}},
      {nullptr, "C.UTF-8", nullptr, "en_US.UTF-8", {}},
      {nullptr, nullptr, nullptr, nullptr, {}},
  };
  const auto set = [](const char* name, const char* value) {
    // Null removes the variable and "" sets it empty, so both kinds of unset are covered. Each
    // case sets all four, so nothing remains from the case before.
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  };
  for (const Case& c : cases) {
    set("LANGUAGE", c.language);
    set("LC_ALL", c.lc_all);
    set("LC_MESSAGES", c.lc_messages);
    set("LANG", c.lang);
    EXPECT_EQ(desktop_language_tags(), c.tags) << (c.language ? c.language : "-") << " " << (c.lc_all ? c.lc_all : "-")
                                               << " " << (c.lc_messages ? c.lc_messages : "-") << " "
                                               << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace quillet::gtk
