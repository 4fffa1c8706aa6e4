// The history file is shared by every running instance and must survive a killed writer.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "history/line_format.hpp"
#include "history/store.hpp"
#include "linux/system_clock.hpp"
#include "support.hpp"

namespace quillet::history {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A final line feed opens no further line, but text after the last one counts as a line: "a\n\nb"
// gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    lines.push_back(text.substr(begin, end - begin));
  }
  if (begin < text.size()) lines.push_back(text.substr(begin));
  return lines;
}

// Content that names its writer and sequence number, padded to `size` bytes.
std::string numbered_content(int writer, std::uint64_t sequence, std::size_t size) {
  std::string content = std::to_string(writer) + ":" + std::to_string(sequence) + ":";
  // The max keeps the prefix whole when `size` is smaller. Writer 1, sequence 27 and size 8 give
  // "1:27:bbb", since 27 % 26 picks the second letter.
  content.resize(std::max(size, content.size()), static_cast<char>('a' + sequence % 26));
  return content;
}

// The pipe is a starting gate. Each child closes its own write end and blocks in read until the
// parent, having forked both, closes the last one; read then returns 0.
TEST(Reliability, TwoProcessesAppendingAtOnceNeverMixTheirLines) {
  constexpr int kRecordsEach = 10'000;
  testing::TempDir temp;
  const fs::path data = temp.path() / "data";
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> writers;
  for (int writer = 0; writer < 2; ++writer) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char go = 0;
      ::close(start[1]);
      if (::read(start[0], &go, 1) != 0) ::_exit(4);  // both start when the pipe closes
      const posix::SystemClock clock;
      for (int i = 0; i < kRecordsEach; ++i) {
        // Contents run from 100 to 5099 bytes, so short and long lines of the two writers meet.
        if (!save_snapshot(testing::kFiles, data, testing::payload_with(numbered_content(writer, i, 100 + i % 5000)),
                           clock)) {
          ::_exit(1);
        }
      }
      ::_exit(0);
    }
    writers.push_back(child);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (pid_t child : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
  }

  const auto lines = lines_of(testing::read_file(data / kHistoryFileName));
  ASSERT_EQ(lines.size(), 2u * kRecordsEach);
  // The sequence number expected next from each writer: the lines may interleave, but each
  // writer's own must stay in the order it saved them.
  std::vector<int> next(2, 0);
  simdjson::dom::parser parser;
  for (const auto& line : lines) {
    const auto item = decode_history_line(line, parser);
    ASSERT_TRUE(item.has_value()) << line.substr(0, 80);
    const int writer = item->content[0] - '0';
    // Writer, sequence and length determine every byte, so one foreign byte within a line shows up
    // here.
    ASSERT_EQ(item->content, numbered_content(writer, next[writer], item->content.size()));
    ++next[writer];
  }
  EXPECT_EQ(next, (std::vector{kRecordsEach, kRecordsEach}));
}

// In each round a child saves without pause until it is killed at a random moment. It reports a
// sequence number only after that save has returned, so every number in the pipe stands for a
// record that must be found later.
TEST(Reliability, KilledWritersLoseNoCompletedRecordAndLaterSavesWork) {
  constexpr int kRounds = 40;
  testing::TempDir temp;
  const fs::path data = temp.path() / "data";
  std::mt19937_64 random(7);
  std::set<std::string> completed;
  // Steps by a million each round, so that no two rounds use the same sequence number.
  std::uint64_t sequence_base = 0;
  for (int round = 0; round < kRounds; ++round, sequence_base += 1'000'000) {
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    // Drawn before the fork: a draw in the child would advance only its own copy of the generator.
    const std::uint64_t seed = random();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(done[0]);
      std::mt19937_64 sizes(seed);
      const posix::SystemClock clock;
      for (std::uint64_t i = sequence_base;; ++i) {
        const std::string content =
            numbered_content(1, i, std::uniform_int_distribution<std::size_t>(0, 1 << 18)(sizes));
        if (!save_snapshot(testing::kFiles, data, testing::payload_with(content), clock)) ::_exit(1);
        if (::write(done[1], &i, sizeof i) != sizeof i) ::_exit(2);
      }
    }
    ::close(done[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(2'000, 80'000)(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that left through _exit had a failed save or report, which must not pass for a kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    std::uint64_t finished = 0;
    // What the child wrote stays readable after its death. The loop ends because the parent has
    // closed its own write end, so the drained pipe reports end of file.
    while (::read(done[0], &finished, sizeof finished) == sizeof finished) {
      completed.insert("1:" + std::to_string(finished) + ":");
    }
    ::close(done[0]);
  }

  auto listed = testing::records_of(read_history(testing::kFiles, data, std::numeric_limits<std::size_t>::max()));
  ASSERT_TRUE(listed.has_value()) << listed.error();
  std::set<std::string> found;
  // The search starts at 2 to pass the colon after the writer: "1:5000003:aaa" gives "1:5000003:".
  // More may be found than completed, as a kill can fall between a save and its report.
  for (const auto& item : *listed) found.insert(item.content.substr(0, item.content.find(':', 2) + 1));
  for (const auto& prefix : completed) EXPECT_TRUE(found.contains(prefix)) << "lost record " << prefix;

  const auto lines = lines_of(testing::read_file(data / kHistoryFileName));
  std::cout << "[ info ] " << completed.size() << " completed saves, " << lines.size() - listed->size()
            << " unreadable lines after " << kRounds << " kills\n";

  // The last kill may have left half a line at the end of the file; the next save must still be
  // readable.
  const posix::SystemClock clock;
  auto after = save_snapshot(testing::kFiles, data, testing::payload_with("after the kills"), clock);
  ASSERT_TRUE(after.has_value()) << after.error();
  auto newest = testing::records_of(read_history(testing::kFiles, data, 1));
  ASSERT_TRUE(newest.has_value()) << newest.error();
  ASSERT_EQ(newest->size(), 1u);
  EXPECT_EQ(newest->front(), *after);
}

}  // namespace
}  // namespace quillet::history
