#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_files.hpp"
#include "history/draft.hpp"

namespace quillet::history {
namespace {

namespace fs = std::filesystem;

struct DraftCase {
  std::string name;
  std::vector<std::string> kept;             // drafts kept one after another, all whole
  std::optional<std::size_t> last_cut_after;  // bytes of one more draft ("lost") the disk takes before it fails
  std::string spoil;                         // written over the newest file afterwards, when not empty
  std::string expected;
};

// The newest whole draft is what comes back, whatever happened to a write after it: a power
// cut or a full disk in the middle of one must not take the one before with it.
TEST(Draft, TheNewestWholeDraftComesBack) {
  const DraftCase cases[] = {
      {"none_kept", {}, std::nullopt, "", ""},
      {"one", {"first words"}, std::nullopt, "", "first words"},
      {"the_newest_of_many", {"a", "ab", "abc", "abcd"}, std::nullopt, "", "abcd"},
      {"emptied", {"words", ""}, std::nullopt, "", ""},
      {"with_line_feeds", {"one\ntwo\n\n"}, std::nullopt, "", "one\ntwo\n\n"},
      {"cut_in_the_header", {"a", "ab"}, 1, "", "ab"},
      {"cut_in_the_text", {"a", "ab", "abc"}, 8, "", "abc"},
      {"cut_before_the_last_line_feed", {"abc"}, 8, "", "abc"},
      {"first_write_cut", {}, 3, "", ""},
      {"newest_file_spoiled", {"older", "newer"}, std::nullopt, "9 99\nnot that long\n", "older"},
  };
  for (const auto& c : cases) {
    quillet::testing::FakeFiles files;
    const fs::path data = "/data";
    for (const auto& text : c.kept) ASSERT_TRUE(save_draft(files, data, text)) << c.name;
    if (c.last_cut_after) {
      files.append_fails_after = c.last_cut_after;
      EXPECT_EQ(save_draft(files, data, "lost").error(), "无法保存草稿: No space left on device") << c.name;
      files.append_fails_after.reset();
    }
    if (!c.spoil.empty()) {
      const bool a_newer = files.contents[data / kDraftFileNames[0]] > files.contents[data / kDraftFileNames[1]];
      files.contents[data / kDraftFileNames[a_newer ? 0 : 1]] = c.spoil;
    }
    auto read = read_draft(files, data);
    ASSERT_TRUE(read) << c.name << ": " << read.error();
    EXPECT_EQ(*read, c.expected) << c.name;
  }
}

// A draft kept after a cut-off write goes on from the whole one: it is read, not the cut one.
TEST(Draft, KeepsGoingAfterACutOffWrite) {
  quillet::testing::FakeFiles files;
  const fs::path data = "/data";
  ASSERT_TRUE(save_draft(files, data, "a"));
  files.append_fails_after = 4;
  ASSERT_FALSE(save_draft(files, data, "ab"));
  files.append_fails_after.reset();
  ASSERT_TRUE(save_draft(files, data, "abc"));
  EXPECT_EQ(*read_draft(files, data), "abc");
  ASSERT_TRUE(save_draft(files, data, "abcd"));
  EXPECT_EQ(*read_draft(files, data), "abcd");
}

TEST(Draft, NoDataFolderIsAPlainError) {
  quillet::testing::FakeFiles files;
  const Result<fs::path> nowhere = fail("HOME is not set");
  EXPECT_EQ(save_draft(files, nowhere, "a").error(), "无法获取数据目录: HOME is not set");
  EXPECT_EQ(read_draft(files, nowhere).error(), "无法获取数据目录: HOME is not set");
}

}  // namespace
}  // namespace quillet::history
