#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_files.hpp"
#include "history/line_format.hpp"
#include "history/store.hpp"
#include "records.hpp"

namespace quillet::history {
namespace {

namespace fs = std::filesystem;

std::string line_of(const std::string& content) { return encode_history_line(testing::item_with(content)); }

struct FailedAppendCase {
  std::string name;
  std::string before;                    // the file before the save
  std::optional<std::size_t> written;    // bytes the disk takes before the append fails
  bool sync_fails;
  std::string error;
};

// A save that fails leaves the file byte for byte as it was: a cut-off line left behind would
// stay in the file for good, and glue itself to nothing but the next record's separator.
TEST(FailedAppend, LeavesTheFileAsItWas) {
  const std::string whole = line_of("a") + "\n";
  const std::string cut = line_of("a").substr(0, 30);
  const FailedAppendCase cases[] = {
      {"disk_full_midway", whole, 25, false, "无法保存历史记录: No space left on device"},
      {"disk_full_at_once", whole, 0, false, "无法保存历史记录: No space left on device"},
      {"disk_full_on_new_file", "", 10, false, "无法保存历史记录: No space left on device"},
      {"disk_full_after_the_separator", cut, 1, false, "无法保存历史记录: No space left on device"},
      {"sync_failed", whole, std::nullopt, true, "无法保存历史记录: Input/output error"},
  };
  for (const auto& c : cases) {
    quillet::testing::FakeFiles files;
    const fs::path data = "/data";
    files.contents[data / kHistoryFileName] = c.before;
    files.append_fails_after = c.written;
    files.sync_fails = c.sync_fails;
    const testing::FakeClock clock(testing::at_millis(1));
    auto saved = save_snapshot(files, data, testing::payload_with("the last words"), clock);
    ASSERT_FALSE(saved.has_value()) << c.name;
    EXPECT_EQ(saved.error(), c.error) << c.name;
    EXPECT_EQ(files.contents[data / kHistoryFileName], c.before) << c.name;
  }
}

// Only our own bytes are taken back: what another writer appended after them stays.
TEST(FailedAppend, KeepsWhatAnotherWriterAppendedMeanwhile) {
  quillet::testing::FakeFiles files;
  const fs::path data = "/data";
  const std::string theirs = line_of("theirs") + "\n";
  files.contents[data / kHistoryFileName] = line_of("a") + "\n";
  files.append_fails_after = 20;
  files.meanwhile = [&](std::string& content) { content += theirs; };
  const testing::FakeClock clock(testing::at_millis(1));
  const std::string before = files.contents[data / kHistoryFileName];
  ASSERT_FALSE(save_snapshot(files, data, testing::payload_with("mine"), clock).has_value());
  const std::string& after = files.contents[data / kHistoryFileName];
  EXPECT_TRUE(after.starts_with(before)) << after;
  EXPECT_TRUE(after.ends_with(theirs)) << after;
}

}  // namespace
}  // namespace quillet::history
