/*
 * Checks `visit_lines_backwards`, which reads a text through a `ReadAt` callback and hands its
 * lines to a visitor, last line first. The expected lines come from small tables or from a forward
 * split that is then reversed, so both directions must agree on feeds, carriage returns and the
 * length limit. `backward_lines` joins a reader over a string to a collecting visitor; the later
 * tests call the function directly to watch an early stop, the sizes it reads and a failing read.
 * A `ReadAt` returns nothing on success and the error text on failure.
 */
#include "history/backward_lines.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace quillet::history {
namespace {

// The lines of `text` as a plain forward split reads them, last first: a final line feed opens
// a last empty line, a carriage return before a feed goes with it, over-long lines are left out.
std::vector<std::string> forward_lines_newest_first(const std::string& text, std::size_t max_line) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (true) {
    const std::size_t feed = text.find('\n', begin);
    std::string line = text.substr(begin, feed == std::string::npos ? std::string::npos : feed - begin);
    // The length is taken before the carriage return is dropped, so at a limit of 8 a line of
    // eight letters plus `\r` counts 9 and is left out.
    if (line.size() <= max_line) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    if (feed == std::string::npos) break;
    begin = feed + 1;
  }
  std::ranges::reverse(lines);
  return lines;
}

// The reader holds a reference to `text`, so the string must outlive it.
ReadAt reader_of(const std::string& text) {
  return [&text](char* into, std::size_t length, std::uint64_t offset) -> std::optional<std::string> {
    if (offset + length > text.size()) return "read beyond the end";
    std::memcpy(into, text.data() + offset, length);
    return std::nullopt;
  };
}

std::vector<std::string> backward_lines(const std::string& text, std::size_t max_line, std::size_t block) {
  std::vector<std::string> lines;
  auto failed = visit_lines_backwards(reader_of(text), text.size(), max_line, [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  }, block);
  EXPECT_FALSE(failed.has_value()) << *failed;
  return lines;
}

TEST(BackwardLines, SkipsLinesOverTheLimitAndKeepsEveryOther) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> lines;
  };
  const std::string limit(8, 'x');
  const Case cases[] = {
      {"at_the_limit", "a\n" + limit + "\nb", {"b", limit, "a"}},
      {"one_over_the_limit", "a\n" + limit + "y\nb", {"b", "a"}},
      {"carriage_return_counts", "a\n" + limit + "\r\nb\n", {"", "b", "a"}},
      {"long_first_line", limit + "yy\nb\n", {"", "b"}},
      {"long_last_line_without_feed", "a\n" + limit + limit, {"a"}},
      {"only_one_long_line", limit + limit + limit, {}},
      {"long_lines_back_to_back", limit + "1\n" + limit + "2\n" + limit + "3", {}},
      {"empty_file", "", {""}},
  };
  for (const auto& c : cases) {
    // The lines must not depend on the block size: 1 is the smallest, 3 does not divide the limit
    // of 8, and 64 exceeds the longest text here, 29 bytes.
    for (std::size_t block : {1u, 3u, 8u, 64u}) {
      EXPECT_EQ(backward_lines(c.text, 8, block), c.lines) << c.name << ", block " << block;
    }
  }
}

TEST(BackwardLines, ReadsWhatAForwardSplitReads) {
  std::mt19937_64 random(3);
  // The feed stands in twice, so about two characters in five end a line and many lines stay
  // within the small limits drawn below.
  const std::string alphabet = "ab\r\n\n";
  for (int round = 0; round < 2000; ++round) {
    std::string text(std::uniform_int_distribution<std::size_t>(0, 80)(random), ' ');
    for (char& c : text) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    // A limit of 0 lets only empty lines through; even a lone `\r` before a feed counts one byte
    // and is left out.
    const auto max_line = std::uniform_int_distribution<std::size_t>(0, 12)(random);
    const auto block = std::uniform_int_distribution<std::size_t>(1, 16)(random);
    ASSERT_EQ(backward_lines(text, max_line, block), forward_lines_newest_first(text, max_line))
        << "text " << testing::PrintToString(text) << ", limit " << max_line << ", block " << block;
  }
}

TEST(BackwardLines, StopsWhenTheVisitorHasEnough) {
  const std::string text = "a\nb\nc\n";
  std::vector<std::string> seen;
  visit_lines_backwards(reader_of(text), text.size(), 8, [&](std::string_view line) {
    seen.emplace_back(line);
    // True for the empty last line, false at "c", so "b" and "a" must not be visited.
    return seen.size() < 2;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"", "c"}));
}

TEST(BackwardLines, HoldsAtMostTheLimitAndABlockWhateverTheFileSize) {
  // 256 MiB without a line feed, made up as it is read; then one short line at its start.
  constexpr std::uint64_t kSize = 256ull * 1024 * 1024;
  constexpr std::size_t kLimit = 64 * 1024;
  constexpr std::size_t kBlock = 4096;
  std::size_t largest_read = 0;
  std::uint64_t read_total = 0;
  const ReadAt endless = [&](char* into, std::size_t length, std::uint64_t offset) -> std::optional<std::string> {
    largest_read = std::max(largest_read, length);
    read_total += length;
    std::memset(into, 'x', length);
    // Puts "a" at offset 0 and the feed at offset 1 however the reads are split; a read that
    // starts at 2 or later stays all 'x'.
    for (std::uint64_t i = offset; i < 2 && i < offset + length; ++i) into[i - offset] = "a\n"[i];
    return std::nullopt;
  };
  std::vector<std::string> lines;
  auto failed = visit_lines_backwards(endless, kSize, kLimit, [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  }, kBlock);
  ASSERT_FALSE(failed.has_value()) << *failed;
  EXPECT_EQ(lines, std::vector<std::string>{"a"});
  EXPECT_LE(largest_read, kLimit + kBlock);
  EXPECT_EQ(read_total, kSize) << "every byte is read once";
}

TEST(BackwardLines, AFailedReadIsReported) {
  const ReadAt broken = [](char*, std::size_t, std::uint64_t) -> std::optional<std::string> { return "I/O error"; };
  auto failed = visit_lines_backwards(broken, 100, 8, [](std::string_view) { return true; });
  EXPECT_EQ(failed, std::optional<std::string>("I/O error"));
}

}  // namespace
}  // namespace quillet::history
