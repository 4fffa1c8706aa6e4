/*
 * Checks saving, listing and incremental updating of the history file against real files in
 * temporary folders. Most tests plant the file's bytes or save through the fixture, then compare
 * the listing with the records they expect. Two tests check against an independent result instead:
 * one against a plain reader of the whole text, the other by comparing a listing merged from
 * updates with a fresh one. The fixture only names the data folder, so a test that writes the file
 * itself must call make_data_dir first.
 */
#include "history/store.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "history/backward_lines.hpp"
#include "history/build_item.hpp"
#include "history/line_format.hpp"
#include "support.hpp"

namespace quillet::history {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::item_with;
using testing::payload_with;
using testing::read_file;
using testing::write_file;

// The encoded line without its line feed; callers add the ending they want to test.
std::string line_of(const std::string& content) { return encode_history_line(item_with(content)); }

std::vector<std::string> contents_of(const std::vector<HistoryItem>& items) {
  std::vector<std::string> contents;
  for (const auto& item : items) contents.push_back(item.content);
  return contents;
}

std::size_t line_feeds_in(const std::string& text) { return static_cast<std::size_t>(std::ranges::count(text, '\n')); }

// The data folder lies two levels below the temporary one and neither level exists at the start,
// so a test sees what the commands create.
class Store : public ::testing::Test {
 protected:
  [[nodiscard]] fs::path file() const { return data_ / kHistoryFileName; }
  // The commands take the folder as a Result, so that a failed lookup can be passed to them too.
  [[nodiscard]] Result<fs::path> located() const { return data_; }
  Result<HistoryItem> save(const std::string& content) {
    return save_snapshot(testing::kFiles, located(), payload_with(content), clock_);
  }
  Result<std::vector<HistoryItem>> list() const { return testing::records_of(list_history(testing::kFiles, located())); }
  HistoryItem build_item(const std::string& content) {
    // A clock of its own, so building a record for comparison leaves clock_ where it was.
    testing::FakeClock clock{testing::at_millis(1736412345678)};
    return build_history_item(payload_with(content), clock);
  }
  void make_data_dir() const { fs::create_directories(data_); }

  // Declared before data_, whose initializer uses it; members are initialized in the order of
  // declaration.
  testing::TempDir temp_;
  fs::path data_ = temp_.path() / "share" / "local.quillet.desktop";
  testing::FakeClock clock_{testing::at_millis(1736412345678), 1ms};
};

TEST_F(Store, ListingWithoutHistoryCreatesTheDirectoryButNoFile) {
  auto items = list();
  ASSERT_TRUE(items.has_value()) << items.error();
  EXPECT_TRUE(items->empty());
  EXPECT_TRUE(fs::is_directory(data_));
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(Store, SaveAppendsOneLineAndListingShowsThatRecordFirst) {
  // The line feed in the content must be stored escaped, or the record would break into two lines.
  auto saved = save("Hello\nworld");
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(read_file(file()), encode_history_line(*saved) + "\n");
  auto items = list();
  ASSERT_TRUE(items.has_value()) << items.error();
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ(items->front(), *saved);
}

TEST_F(Store, SameTextTwiceGivesTwoRecordsNewestFirst) {
  auto first = save("same");
  auto second = save("same");
  ASSERT_TRUE(first && second);
  // The id is what tells two records of the same text apart.
  EXPECT_NE(first->id, second->id);
  auto items = list();
  ASSERT_TRUE(items.has_value()) << items.error();
  EXPECT_EQ(*items, (std::vector{*second, *first}));
}

TEST_F(Store, ListsTheNewestFiveHundredWhileTheFileKeepsAll) {
  for (int i = 1; i <= 501; ++i) ASSERT_TRUE(save(std::to_string(i)).has_value()) << i;
  auto items = list();
  ASSERT_TRUE(items.has_value()) << items.error();
  ASSERT_EQ(items->size(), kHistoryLimit);
  EXPECT_EQ(items->front().content, "501");
  // Of the records 1 to 501 the newest 500 run from 501 down to 2, so only "1" drops out.
  EXPECT_EQ(items->back().content, "2");
  EXPECT_EQ(line_feeds_in(read_file(file())), 501u);
}

// Every fourth line is cut to 50 bytes, which leaves 450 readable ones among 600. A limit counted
// over raw lines would look at 100 to 599 only and list 375.
TEST_F(Store, TheLimitCountsReadableRecordsOnly) {
  make_data_dir();
  std::string text;
  for (int i = 0; i < 600; ++i) {
    text += (i % 4 == 0 ? line_of(std::to_string(i)).substr(0, 50) : line_of(std::to_string(i))) + "\n";
  }
  write_file(file(), text);
  auto items = list();
  ASSERT_TRUE(items.has_value()) << items.error();
  ASSERT_EQ(items->size(), 450u);
  EXPECT_EQ(items->front().content, "599");
  EXPECT_EQ(items->back().content, "1");
}

// One file's text and what a listing must make of it.
struct FileCase {
  std::string name;
  std::string text;
  std::vector<std::string> listed;  // contents, newest first
};

// A line that cannot be read costs only itself: its neighbours must still be listed, in the same
// order. The byte order mark belongs to the first line and makes that one unreadable.
TEST_F(Store, ListsReadableLinesOfAnyFileNewestFirst) {
  const std::string bom = "\xef\xbb\xbf";
  // The byte 0xFF occurs nowhere in valid UTF-8.
  const std::string broken_utf8 = line_of("bad \xff byte");
  const std::string japanese = line_of("日本語");
  const FileCase cases[] = {
      {"line_feeds", line_of("a") + "\n" + line_of("b") + "\n", {"b", "a"}},
      {"carriage_returns_and_line_feeds", line_of("a") + "\r\n" + line_of("b") + "\r\n", {"b", "a"}},
      {"no_final_line_feed", line_of("a") + "\n" + line_of("b"), {"b", "a"}},
      {"byte_order_mark_costs_the_first_line", bom + line_of("a") + "\n" + line_of("b") + "\n", {"b"}},
      {"cut_off_middle_line", line_of("a") + "\n" + line_of("b").substr(0, 30) + "\n" + line_of("c") + "\n",
       {"c", "a"}},
      {"blank_lines", "\n" + line_of("a") + "\n\n   \n\r\n" + line_of("b") + "\n\n", {"b", "a"}},
      {"invalid_utf8_costs_only_its_line", line_of("a") + "\n" + broken_utf8 + "\n" + line_of("c") + "\n",
       {"c", "a"}},
      {"multibyte_character_cut_at_the_end", line_of("a") + "\n" + japanese.substr(0, japanese.find("語") + 1),
       {"a"}},
      {"only_garbage", "\xff\xfe\n{}\n[]\n", {}},
      {"empty_file", "", {}},
  };
  make_data_dir();
  for (const auto& c : cases) {
    // Replaces the previous case's file completely, so the cases do not depend on each other.
    write_file(file(), c.text);
    auto items = list();
    ASSERT_TRUE(items.has_value()) << c.name << ": " << items.error();
    EXPECT_EQ(contents_of(*items), c.listed) << c.name;
  }
}

TEST_F(Store, SaveAfterACutOffLineStartsOnANewLine) {
  // A record cut short, a complete one lacking only its line feed, and one ending in 0xE6, the
  // first byte of a three-byte character.
  const std::string broken_endings[] = {line_of("b").substr(0, 40), line_of("b"), line_of("日本").substr(0, 60) + "\xe6"};
  make_data_dir();
  for (const auto& ending : broken_endings) {
    const std::string before = line_of("a") + "\n" + ending;
    write_file(file(), before);
    auto saved = save("c");
    ASSERT_TRUE(saved.has_value()) << saved.error();
    // The old bytes must stay as they are, even the broken ones; the save puts a line feed between
    // them and its own line.
    EXPECT_EQ(read_file(file()), before + "\n" + encode_history_line(*saved) + "\n") << ending;
    auto items = list();
    ASSERT_TRUE(items.has_value()) << items.error();
    // The ending that is a complete record is listed as well and makes three; the cut ones leave
    // two.
    ASSERT_GE(items->size(), 2u) << ending;
    EXPECT_EQ(items->front(), *saved) << ending;
    EXPECT_EQ(items->back().content, "a") << ending;
  }
}

TEST_F(Store, RecordThatWouldNotReadBackIsRefusedAndNothingIsWritten) {
  make_data_dir();
  write_file(file(), line_of("a") + "\n");
  HistoryItem item = item_with("x");
  // 0xC3 opens a two-byte character, but "(" is no continuation byte, so the text is not valid
  // UTF-8.
  item.find = "\xc3(";
  auto appended = append_history_item(testing::kFiles, data_, item);
  ASSERT_FALSE(appended.has_value());
  EXPECT_EQ(appended.error(), "无法序列化历史记录: the text of `find` is not valid UTF-8");
  // The check has to come before the write: a refused record must not leave even a part of its
  // line.
  EXPECT_EQ(read_file(file()), line_of("a") + "\n");
}

TEST_F(Store, LinesOverTheLimitAreSkippedLikeAnyUnreadableLine) {
  // One byte over the limit, used once between two records and once at the end without a line
  // feed.
  const std::string too_long(kMaxLineBytes + 1, 'x');
  make_data_dir();
  write_file(file(), line_of("a") + "\n" + too_long + "\n" + line_of("b") + "\n" + too_long);
  auto items = list();
  ASSERT_TRUE(items.has_value()) << items.error();
  EXPECT_EQ(contents_of(*items), (std::vector<std::string>{"b", "a"}));
}

// Measures how many bytes a line adds around its content, then saves a content that fills the line
// to exactly kMaxLineBytes, and one a single byte longer.
TEST_F(Store, ASaveUpToTheLineLimitListsBackAndALargerOneIsRefused) {
  // The line's length beyond its content, the same for contents of the same digit count.
  constexpr std::size_t kProbe = 16'000'000;
  // The record also holds its character count, whose digits add to the line. The overhead found
  // with the eight digits of 16,000,000 therefore fits only a largest content that has eight
  // digits too. An "x" needs no escaping, so each one adds exactly one byte.
  const std::size_t overhead = encode_history_line(build_item(std::string(kProbe, 'x'))).size() - kProbe;
  const std::size_t largest = kMaxLineBytes - overhead;

  auto saved = save(std::string(largest, 'x'));
  ASSERT_TRUE(saved.has_value()) << saved.error();
  auto items = list();
  ASSERT_TRUE(items.has_value()) << items.error();
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ(items->front(), *saved);

  const auto size_before = fs::file_size(file());
  auto refused = save(std::string(largest + 1, 'x'));
  ASSERT_FALSE(refused.has_value());
  // The message names the exact size, so it also confirms the computed overhead: one more "x"
  // means one byte over.
  EXPECT_EQ(refused.error(), "无法序列化历史记录: the record takes " + std::to_string(kMaxLineBytes + 1) +
                                 " bytes, more than the " + std::to_string(kMaxLineBytes) +
                                 " bytes a line of the history file may hold");
  EXPECT_EQ(fs::file_size(file()), size_before);
}

// What a command answered: "ok" or its error text.
template <class T>
std::string outcome(const Result<T>& result) {
  return result ? "ok" : result.error();
}

// A process holding the history file's lock, as `flock -x history.jsonl sleep 60` does;
// stopped whatever the test's outcome.
class LockHolder {
 public:
  // The file must exist already, as the child opens it without creating it. The constructor
  // returns once the child has the lock or has failed, so a test must check held() before relying
  // on the lock.
  explicit LockHolder(const fs::path& file) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Opened in the child, so the lock belongs to the child's own open file and lasts until that
      // process ends.
      const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      // Sent only once the lock is held; the child then sleeps and keeps it.
      if (::write(ready[1], "x", 1) != 1) ::_exit(2);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char got = 0;
    // With the parent's write end closed, a child that exits early makes this read return 0
    // instead of blocking, and held_ stays false.
    held_ = ::read(ready[0], &got, 1) == 1;
    ::close(ready[0]);
  }
  // A copy would kill and wait for the same child a second time.
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder() {
    // No child was started. The check matters because kill with a pid of -1 signals every process
    // the user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  [[nodiscard]] bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// `arrange` puts something unusual at the history file's path; `outside` is a second folder for
// what a link there points to.
struct OddFileCase {
  std::string name;
  std::function<void(const fs::path& file, const fs::path& outside)> arrange;
  std::string save_answer;  // "ok" or the error text
  std::string list_answer;
};

// Generous beside the half second a held lock may cost, far below the hang it guards against.
constexpr auto kPrompt = 5s;

// Opening a named pipe normally waits for its other end, and a write to /dev/null succeeds but
// keeps nothing. Both must be refused with a message that names what was found. A link to a
// regular file is followed, and an overlong last line is passed over.
TEST_F(Store, OddFilesAreAnsweredPromptlyAndNothingAnsweredAsSavedIsLost) {
  const OddFileCase cases[] = {
      {"named_pipe", [](const fs::path& file, const fs::path&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
       "无法写入历史记录: it is a named pipe (FIFO), not a regular file",
       "无法读取历史记录: it is a named pipe (FIFO), not a regular file"},
      {"link_to_dev_null", [](const fs::path& file, const fs::path&) { fs::create_symlink("/dev/null", file); },
       "无法写入历史记录: it is a device, not a regular file", "无法读取历史记录: it is a device, not a regular file"},
      {"link_to_a_regular_file",
       [](const fs::path& file, const fs::path& outside) {
         write_file(outside / "kept.jsonl", line_of("a") + "\n");
         fs::create_symlink(outside / "kept.jsonl", file);
       },
       "ok", "ok"},
      {"no_line_feed_and_over_the_limit",
       [](const fs::path& file, const fs::path&) { write_file(file, std::string(kMaxLineBytes + 1, 'x')); }, "ok",
       "ok"},
  };
  make_data_dir();
  for (const auto& c : cases) {
    testing::TempDir outside;
    // Removes a link itself, not its target, so each case starts with the path free.
    fs::remove(file());
    c.arrange(file(), outside.path());
    const auto started = std::chrono::steady_clock::now();
    auto saved = save("new in " + c.name);
    auto listed = list();
    EXPECT_LT(std::chrono::steady_clock::now() - started, kPrompt) << c.name;
    EXPECT_EQ(outcome(saved), c.save_answer) << c.name;
    EXPECT_EQ(outcome(listed), c.list_answer) << c.name;
    // An "ok" to a save is a promise: the record must then come first in the listing.
    if (saved && listed) {
      ASSERT_FALSE(listed->empty()) << c.name;
      EXPECT_EQ(listed->front(), *saved) << c.name;
    }
  }
}

// The holder never lets go during the test, so the save can succeed only by giving up on the lock
// and appending without it.
TEST_F(Store, AFileAnotherProgramHoldsLockedIsAppendedToAfterAtMostHalfASecond) {
  make_data_dir();
  write_file(file(), line_of("a") + "\n");
  // Started after the file is written, because the holder needs an existing file to lock.
  LockHolder holder(file());
  ASSERT_TRUE(holder.held());
  const auto started = std::chrono::steady_clock::now();
  auto saved = save("b");
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(saved.has_value()) << saved.error();
  // The lower bound shows that the save did wait for the lock and did not just ignore it.
  EXPECT_GE(took, 500ms) << "the lock is tried for half a second first";
  EXPECT_LT(took, kPrompt);
  auto items = list();
  ASSERT_TRUE(items.has_value()) << items.error();
  EXPECT_EQ(contents_of(*items), (std::vector<std::string>{"b", "a"}));
}

TEST_F(Store, TheHistoryIsForItsOwnerAlone) {
  const fs::path parent = temp_.path() / "share";
  fs::create_directories(parent);
  // Set explicitly to rwxr-xr-x, so the comparison below does not depend on the umask.
  fs::permissions(parent, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  const auto parent_before = fs::status(parent).permissions();
  ASSERT_TRUE(save("first").has_value());
  EXPECT_EQ(fs::status(file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(data_).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(parent).permissions(), parent_before) << "a folder it did not make stays as it was";

  // Opens an existing file to other users; the next save must narrow it again, not only set the
  // mode when creating the file.
  fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  ASSERT_TRUE(save("second").has_value());
  EXPECT_EQ(fs::status(file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(Store, NewFoldersAreForTheirOwnerAlone) {
  const fs::path deep = temp_.path() / "a" / "b" / "local.quillet.desktop";
  auto made = resolve_data_dir(testing::kFiles, deep);
  ASSERT_TRUE(made.has_value()) << made.error();
  // Every folder made on the way is checked, not just the last: "a" and "b" did not exist before
  // either.
  for (const fs::path& folder : {temp_.path() / "a", temp_.path() / "a" / "b", deep}) {
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;
  }
}

// One obstacle on the way to the history file, with the answers expected from a save and from a
// listing.
struct FaultCase {
  std::string name;
  std::function<void(const fs::path& temp, const fs::path& data)> arrange;
  // For root the read and write bits would not bind, and the expected errors would not occur.
  bool unprivileged;  // permissions must bind, so the commands run as an ordinary user
  std::string save_answer;
  std::string list_answer;
};

// Each case runs twice, once to save and once to list, both times in a fresh folder, so neither
// command sees what the other left behind. A command that fails must also leave the files and
// folders as they were.
TEST(StoreFaults, EachFailureGivesItsTextAndStoresNothingElse) {
  // The expected texts take the system's own wording for the error number instead of spelling it
  // out.
  const auto reason = [](int error) { return std::string(std::strerror(error)); };
  const FaultCase cases[] = {
      {"parent_path_is_a_file", [](const fs::path& temp, const fs::path&) { write_file(temp / "share", "x"); }, false,
       "无法创建数据目录: " + reason(ENOTDIR), "无法创建数据目录: " + reason(ENOTDIR)},
      {"data_path_is_a_file",
       [](const fs::path& temp, const fs::path& data) {
         fs::create_directories(temp / "share");
         write_file(data, "x");
       },
       false, "无法创建数据目录: " + reason(ENOTDIR), "无法创建数据目录: " + reason(ENOTDIR)},
      {"parent_not_writable",
       [](const fs::path& temp, const fs::path&) {
         fs::create_directories(temp / "share");
         // Other users may still enter and read the folder; only creating something in it is
         // denied.
         fs::permissions(temp / "share", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                             fs::perms::others_exec);
       },
       true, "无法创建数据目录: " + reason(EACCES), "无法创建数据目录: " + reason(EACCES)},
      {"data_dir_read_only",
       [](const fs::path&, const fs::path& data) {
         fs::create_directories(data);
         // The folder exists, so a listing has nothing to create and answers "ok" with no file
         // there. A save has to create the file and fails.
         fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
       },
       true, "无法写入历史记录: " + reason(EACCES), "ok"},
      {"history_file_unreadable",
       [](const fs::path&, const fs::path& data) {
         fs::create_directories(data);
         write_file(data / kHistoryFileName, line_of("a") + "\n");
         // Without read permission a save is expected to fail as well, not just a listing.
         fs::permissions(data / kHistoryFileName, fs::perms::owner_write);
       },
       true, "无法写入历史记录: " + reason(EACCES), "无法读取历史记录: " + reason(EACCES)},
      {"history_file_is_a_directory",
       [](const fs::path&, const fs::path& data) { fs::create_directories(data / kHistoryFileName); }, false,
       "无法写入历史记录: " + reason(EISDIR), "无法读取历史记录: " + reason(EISDIR)},
  };
  for (const auto& c : cases) {
    for (bool saving : {true, false}) {
      testing::TempDir temp;
      const fs::path data = temp.path() / "share" / "local.quillet.desktop";
      c.arrange(temp.path(), data);
      // Lists every path below the temporary folder, with the size of regular files. Called before
      // and after the command, it shows added or removed entries and files that grew or shrank.
      const auto tree_before = [&] {
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
          entries.push_back(entry.path().string() + (entry.is_regular_file() ? " " + std::to_string(entry.file_size()) : ""));
        }
        return entries;
      };
      const auto before = tree_before();
      const auto run = [&]() -> std::string {
        const testing::FakeClock clock(testing::at_millis(1));
        return saving ? outcome(save_snapshot(testing::kFiles, data, payload_with("new"), clock))
                      : outcome(list_history(testing::kFiles, data));
      };
      // The expected answers are plain text, so a run under another user is compared in the same
      // way as a direct one.
      const std::string answer = c.unprivileged ? testing::as_unprivileged_user(run) : run();
      EXPECT_EQ(answer, saving ? c.save_answer : c.list_answer) << c.name << (saving ? " (save)" : " (list)");
      EXPECT_EQ(tree_before(), before) << c.name << (saving ? " (save)" : " (list)");
    }
  }
}

// Both commands must pass on the lookup's own reason behind the same prefix, whether they save or
// list.
TEST(StoreFaults, DataDirectoryThatCannotBeDeterminedIsReportedByBothCommands) {
  const Result<fs::path> unknown = fail("no home folder is set for this user");
  const testing::FakeClock clock(testing::at_millis(1));
  EXPECT_EQ(outcome(save_snapshot(testing::kFiles, unknown, payload_with("x"), clock)),
            "无法获取数据目录: no home folder is set for this user");
  EXPECT_EQ(outcome(list_history(testing::kFiles, unknown)),
            "无法获取数据目录: no home folder is set for this user");
}

// The listing as the file format defines it: split the whole text at line feeds (a final
// one opens no line), drop the carriage return before a feed, decode every line, newest first.
std::vector<HistoryItem> list_whole_file(const std::string& text) {
  simdjson::dom::parser parser;
  std::vector<HistoryItem> items;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + begin, end - begin);
    // The carriage return goes only if a line feed follows it; at the end of the text, without
    // one, it stays part of the line.
    if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
    if (auto item = decode_history_line(line, parser)) items.push_back(*item);
    // For a last line without a feed this is one past the text's size, which ends the loop.
    begin = end + 1;
  }
  std::ranges::reverse(items);
  return items;
}

// Of the 20 kinds, 16 give an intact record. One of these carries 200,000 to 700,000 bytes of
// padding, so a reader that takes smaller blocks from the end must join it from several. The other
// four are a cut line, an empty one, one with a carriage return and one with a bad first byte.
std::string random_line(std::mt19937_64& random, int index) {
  const int kind = std::uniform_int_distribution<int>(0, 19)(random);
  const std::size_t size = kind == 0 ? std::uniform_int_distribution<std::size_t>(200'000, 700'000)(random)
                                     : std::uniform_int_distribution<std::size_t>(0, 3'000)(random);
  const std::string line = line_of(std::to_string(index) + std::string(size, 'x'));
  switch (kind) {
    // The padding alone is longer than this, so the cut always falls inside the record.
    case 1: return line.substr(0, size / 2);  // cut off
    case 2: return "";
    case 3: return line + "\r";
    case 4: return "\xff" + line;
    default: return line;
  }
}

// Builds 40 random files and compares the listing of each with list_whole_file at five limits. The
// seed is fixed, so a file number reported in a failure can be produced again.
TEST_F(Store, ReadingFromTheEndListsWhatReadingTheWholeFileWould) {
  std::mt19937_64 random(42);
  make_data_dir();
  for (int file_number = 0; file_number < 40; ++file_number) {
    // Every fifth file starts with a byte order mark, which becomes part of its first line.
    std::string text = file_number % 5 == 0 ? "\xef\xbb\xbf" : "";
    const int lines = std::uniform_int_distribution<int>(0, 60)(random);
    for (int i = 0; i < lines; ++i) text += random_line(random, i) + "\n";
    // Every third file loses its last byte, normally the final line feed, so its last line ends
    // with the file.
    if (file_number % 3 == 0 && !text.empty()) text.pop_back();
    write_file(file(), text);
    const auto whole = list_whole_file(text);
    // Zero must list nothing. A file has at most 60 lines, so the two largest limits both ask for
    // everything.
    for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{7}, kHistoryLimit,
                              std::numeric_limits<std::size_t>::max()}) {
      auto items = testing::records_of(read_history(testing::kFiles, data_, limit));
      ASSERT_TRUE(items.has_value()) << items.error();
      // The whole listing is already newest first, so a limit simply takes its beginning.
      const auto expected = std::vector(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(std::min(limit, whole.size())));
      ASSERT_EQ(*items, expected) << "file " << file_number << ", limit " << limit;
    }
  }
}

// A listing kept up to date from the records appended since it, as the page keeps its pane.
std::vector<HistoryItem> brought_up_to_date(const std::vector<HistoryItem>& earlier, const HistoryUpdate& update) {
  auto items = testing::records_of(update.items);
  EXPECT_TRUE(items.has_value()) << items.error();
  // A whole update replaces the earlier listing; joining the two would show records twice.
  if (!items || update.whole) return items.value_or(std::vector<HistoryItem>{});
  std::vector<HistoryItem> listing = *items;
  listing.insert(listing.end(), earlier.begin(), earlier.end());
  // The new records go in front, so the cut drops the oldest. With a limit of 3, new records 7, 6
  // and 5 push out the earlier 3, 2 and 1.
  if (listing.size() > update.limit) listing.resize(update.limit);
  return listing;
}

// One step in a chain of changes: each starts from the file the previous one left.
struct ChangeCase {
  std::string name;
  std::function<void(const fs::path& file)> change;
  bool whole;  // whether the update must list the whole file again
};

// The listing and its mark are carried from case to case, so the order of the cases matters. After
// each change the listing brought up to date must equal a fresh one, and `whole` must say whether
// the appended records were enough.
TEST_F(Store, AListingBroughtUpToDateEqualsAFreshOneAfterAnyChangeOfTheFile) {
  constexpr std::size_t kLimit = 3;
  const auto append = [](std::string text) {
    // The old text is read completely before write_file empties the file, so the same bytes return
    // with the new ones behind them.
    return [text](const fs::path& file) { write_file(file, read_file(file) + text); };
  };
  const auto rewrite = [](std::string text) { return [text](const fs::path& file) { write_file(file, text); }; };
  // Appended in two halves by separate cases. The second half alone is no record, so an update
  // after it has to list the whole file.
  const std::string half = line_of("half");
  const std::string large_a = line_of(std::string(5000, 'a'));
  // Growth alone does not prove an append: the longer replacement has other bytes at its start. A
  // line feed after an unfinished last line also calls for a whole listing, because the earlier
  // mark lay inside a line.
  const ChangeCase cases[] = {
      {"first_records", append(line_of("1") + "\n" + line_of("2") + "\n"), true},
      {"nothing", [](const fs::path&) {}, false},
      {"one_record", append(line_of("3") + "\n"), false},
      {"more_records_than_the_limit", append(line_of("4") + "\n" + line_of("5") + "\n" + line_of("6") + "\n" +
                                             line_of("7") + "\n"),
       false},
      {"unreadable_lines_only", append("garbage\n\n" + half.substr(0, 20) + "\n"), false},
      {"record_without_its_line_feed", append(line_of("8")), false},
      {"line_feed_after_it", append("\n" + line_of("9") + "\n"), true},
      {"half_of_a_record", append(half.substr(0, half.size() / 2)), false},
      {"its_other_half", append(half.substr(half.size() / 2) + "\n"), true},
      {"large_records", append(large_a + "\n" + line_of(std::string(6000, 'b')) + "\n"), false},
      {"rewritten_in_place_at_the_same_size",
       [&](const fs::path& file) {
         std::string text = read_file(file);
         // Changes one byte within the long run of "b". The size stays the same and the record
         // stays readable, so only a look at the bytes reveals the change.
         text.replace(text.size() - 3000, 1, "c");
         write_file(file, text);
       },
       true},
      {"truncated", rewrite(line_of("10") + "\n"), true},
      {"replaced_by_a_longer_file", rewrite(line_of("11") + "\n" + line_of("12") + "\n" + line_of("13") + "\n"), true},
      {"removed", [](const fs::path& file) { fs::remove(file); }, true},
      {"created_again", rewrite(line_of("14") + "\n"), true},
      {"appended_to_again", append(line_of("15") + "\n"), false},
  };
  make_data_dir();
  std::vector<HistoryItem> listing;
  // Empty for the first case, which therefore has to list the whole file.
  std::string mark;
  for (const auto& c : cases) {
    c.change(file());
    auto update = read_history_since(testing::kFiles, data_, mark, kLimit);
    ASSERT_TRUE(update.has_value()) << c.name << ": " << update.error();
    listing = brought_up_to_date(listing, *update);
    // The next update continues from here; an older mark would bring records the listing already
    // has.
    mark = update->mark;
    auto fresh = testing::records_of(read_history(testing::kFiles, data_, kLimit));
    ASSERT_TRUE(fresh.has_value()) << fresh.error();
    EXPECT_EQ(listing, *fresh) << c.name;
    EXPECT_EQ(update->whole, c.whole) << c.name;
  }
}

// A mark that cannot be used is no error: the caller gets the whole listing and a mark that works.
TEST_F(Store, AMarkThatNamesNoPlaceInTheFileListsItWhole) {
  make_data_dir();
  write_file(file(), line_of("a") + "\n" + line_of("b") + "\n");
  auto first = read_history_since(testing::kFiles, data_, "");
  ASSERT_TRUE(first.has_value()) << first.error();
  // Marks without a colon or with one side missing, a number too large for 64 bits, and a good
  // mark with a character added, with its first one removed, or with its first number replaced by
  // 1.
  for (const std::string& mark : std::vector<std::string>{"x", "12", "12:", ":0", "99999999999999999999:0", first->mark + "0", first->mark.substr(1),
                                 "1:" + first->mark.substr(first->mark.find(':') + 1)}) {
    auto update = read_history_since(testing::kFiles, data_, mark);
    ASSERT_TRUE(update.has_value()) << mark << ": " << update.error();
    EXPECT_TRUE(update->whole) << mark;
    EXPECT_EQ(contents_of(testing::records_of(update->items).value()), (std::vector<std::string>{"b", "a"})) << mark;
    // The file has not changed, so the returned mark must be the one from the first reading.
    EXPECT_EQ(update->mark, first->mark) << mark;
  }
}

}  // namespace
}  // namespace quillet::history
