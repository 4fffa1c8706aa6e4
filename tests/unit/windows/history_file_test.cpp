/*
 * Saves and lists the history in real files through Win32FileAccess. The fixture clears the
 * history path around the tests, and its save() and list() share one file access, one located path
 * and one clock. The free helpers go to CreateFileW directly, to look at the stored bytes, to
 * plant damaged content or to play another program with chosen sharing flags. The tests cover the
 * stored form, a record cut short, handles and locks held elsewhere, and a path that cannot be
 * opened as a file.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/app_config.hpp"
#include "fakes/fake_clock.hpp"
#include "history/records.hpp"
#include "history/store.hpp"
#include "windows/win32_file.hpp"
#include "windows/system_paths.hpp"
#include "windows/text.hpp"

namespace quillet::win32 {
namespace {

namespace fs = std::filesystem;

history::SnapshotPayload payload_with(std::string content) { return {"paste", std::move(content), "", "", 0}; }

// A failed listing gives an empty vector, so comparing with the expected contents fails without
// touching a missing value.
std::vector<std::string> contents_of(const Result<std::vector<history::HistoryItem>>& items) {
  std::vector<std::string> contents;
  if (items) {
    for (const auto& item : *items) contents.push_back(item.content);
  }
  return contents;
}

// Opens a file as another program would, with the sharing given.
HANDLE open_elsewhere(const fs::path& path, DWORD access, DWORD sharing) {
  // OPEN_ALWAYS creates the file if it is missing, which the test without sharing needs, as it
  // saves nothing beforehand.
  return ::CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string bytes_of(const fs::path& path) {
  HANDLE file = open_elsewhere(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  std::string bytes;
  char buffer[4096];
  // ReadFile reports the end of the file as a success with 0 bytes, hence the two conditions of
  // the loop.
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  ::CloseHandle(file);
  return bytes;
}

// Replaces the whole content, as CREATE_ALWAYS empties an existing file. With sharing 0 the open
// fails while another handle to the file is still open.
void write_bytes(const fs::path& path, std::string_view bytes) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

// The history in the user's real RoamingAppData folder (of the test's own Wine prefix), saved
// and listed through the Win32 file calls.
class HistoryThroughWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before clean(), which reaches the path through file() and so dereferences located_.
    ASSERT_TRUE(located_) << located_.error();
    clean();
  }
  void TearDown() override { clean(); }

  void clean() {
    std::error_code ignored;
    // remove_all also takes away the folder that one test puts in the file's place. A path that
    // does not exist is no error to it, and the error code keeps it from throwing.
    fs::remove_all(file(), ignored);
  }
  [[nodiscard]] fs::path file() const { return *located_ / history::kHistoryFileName; }

  Result<history::HistoryItem> save(const std::string& content) {
    return history::save_snapshot(files_, located_, payload_with(content), clock_);
  }
  Result<std::vector<history::HistoryItem>> list() { return history::testing::records_of(history::list_history(files_, located_)); }

  Result<fs::path> located_ = app_data_dir(kAppConfig.identifier);
  Win32FileAccess files_;
  quillet::testing::FakeClock clock_{quillet::testing::at_millis(1736412345678), std::chrono::milliseconds(1)};
};

TEST_F(HistoryThroughWin32, SavedUnderRoamingAppDataAndListedNewestFirst) {
  const std::string text = "第一行\nÜnïcødé 😀";
  auto saved = save(text);
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_TRUE(save("second"));

  const wchar_t* app_data = _wgetenv(L"APPDATA");
  ASSERT_NE(app_data, nullptr);
  // Spelled out from APPDATA and not taken from located_, so that the location itself is checked
  // too.
  const fs::path expected = fs::path(app_data) / L"local.quillet.desktop" / L"history.jsonl";
  const std::string bytes = bytes_of(expected);
  // Two saves give two line ends although the first text contains a line break, because that one
  // is stored as a backslash and an "n".
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2) << bytes;
  EXPECT_NE(bytes.find("第一行\\nÜnïcødé 😀"), std::string::npos) << "stored as UTF-8: " << bytes;

  auto listed = list();
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(contents_of(listed), (std::vector<std::string>{"second", text}));
  // The oldest record comes last, and it must equal in full what save() returned for it.
  EXPECT_EQ(listed->back(), *saved);
}

TEST_F(HistoryThroughWin32, SaveAfterACutOffLineStartsOnALineOfItsOwn) {
  ASSERT_TRUE(save("kept"));
  const std::string whole = bytes_of(file());
  // If the whole record has 100 bytes, the file now has 150 and does not end in a line break. A
  // save that simply appended would glue its record to the remnant and make both unreadable.
  write_bytes(file(), whole + whole.substr(0, whole.size() / 2));  // a second record cut mid-way

  ASSERT_TRUE(save("after the cut"));
  EXPECT_EQ(contents_of(list()), (std::vector<std::string>{"after the cut", "kept"}));
}

TEST_F(HistoryThroughWin32, OtherProgramsMayReadAndAppendWhileItIsOpen) {
  ASSERT_TRUE(save("first"));
  // An editor or a second instance holding the file open for reading and writing.
  HANDLE other = open_elsewhere(file(), GENERIC_READ | FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  // Windows lets two opens coexist only if each one's sharing allows the other's access. Appending
  // counts as writing, so the save would fail here if it did not share writing itself.
  EXPECT_TRUE(save("while shared"));
  EXPECT_EQ(contents_of(list()), (std::vector<std::string>{"while shared", "first"}));
  ::CloseHandle(other);
}

TEST_F(HistoryThroughWin32, AnotherInstanceHoldingTheAppendLockDoesNotHoldUpASave) {
  ASSERT_TRUE(save("first"));
  // Another instance that took the appenders' lock and never lets go.
  auto other = files_.open_for_append(file());
  ASSERT_TRUE(other) << other.error();
  // A wait of zero is enough because nobody else holds the lock yet. The handle stays in scope to
  // the end of the test, past the save and the listing.
  ASSERT_TRUE((*other)->lock_for_append(std::chrono::milliseconds(0)));

  EXPECT_TRUE(save("not held up"));
  EXPECT_EQ(contents_of(list()), (std::vector<std::string>{"not held up", "first"}));
}

TEST_F(HistoryThroughWin32, WhatIsNoPlainFileIsRefusedWithTheCommandsTexts) {
  // A folder with the history file's name. create_directories answers true only if it made
  // something, so this also relies on clean() having emptied the path.
  ASSERT_TRUE(fs::create_directories(file()));
  auto saved = save("lost?");
  ASSERT_FALSE(saved);
  // Only the prefix is compared, as the rest is the reason reported for the failure.
  EXPECT_TRUE(saved.error().starts_with("无法写入历史记录: ")) << saved.error();
  auto listed = list();
  ASSERT_FALSE(listed);
  EXPECT_TRUE(listed.error().starts_with("无法读取历史记录: ")) << listed.error();
}

TEST_F(HistoryThroughWin32, AFileOpenedWithoutSharingFailsTheSaveAtOnce) {
  // Sharing 0 makes other attempts to open the file fail until this handle is closed.
  HANDLE exclusive = open_elsewhere(file(), GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  auto saved = save("refused");
  ::CloseHandle(exclusive);
  // Checked only after the handle is closed: a failing assertion leaves the test at once, and a
  // handle left open would keep clean() from removing the file.
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("无法写入历史记录: ")) << saved.error();
}

}  // namespace
}  // namespace quillet::win32
