#include "history/backward_lines.hpp"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace quillet::history {

namespace {

std::string_view without_carriage_return(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The part of the file that has not been handed out yet, ending just before a line feed (or
// at the end of the file): bytes [start, start + text.size()). Only the first `unsearched`
// bytes of the text may hold a line feed: a long line is searched once, not again with each
// block read in front of it.
struct Unvisited {
  std::string text;
  std::uint64_t start;
  std::size_t unsearched = 0;
};

// Where the line feeds among the first `length` bytes of `text` are, in order. Found with the
// C library's memchr, which passes over many bytes at a time: nearly every byte of a history
// file is not a line feed.
std::vector<std::size_t> feeds_in(const std::string& text, std::size_t length) {
  std::vector<std::size_t> feeds;
  const char* from = text.data();
  const char* const end = text.data() + length;
  while (const void* feed = std::memchr(from, '\n', static_cast<std::size_t>(end - from))) {
    from = static_cast<const char*>(feed);
    feeds.push_back(static_cast<std::size_t>(from - text.data()));
    ++from;
  }
  return feeds;
}

// Moves `rest` back to the line feed before it, dropping the over-long line it ends in
// without keeping its bytes. False when the file begins inside that line.
std::optional<std::string> skip_to_previous_feed(const ReadAt& read, Unvisited& rest, std::size_t block_bytes,
                                                 bool& found) {
  std::string block;
  found = false;
  while (rest.start > 0) {
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(block_bytes, rest.start));
    block.resize(length);
    rest.start -= length;
    if (auto failed = read(block.data(), length, rest.start)) return failed;
    if (const auto feeds = feeds_in(block, length); !feeds.empty()) {
      block.resize(feeds.back());
      rest.text = std::move(block);
      rest.unsearched = rest.text.size();
      found = true;
      return std::nullopt;
    }
  }
  rest.text.clear();
  rest.unsearched = 0;
  return std::nullopt;
}

// Prepends the file bytes before `rest`. The read grows with a long line, so such a line is
// copied a bounded number of times rather than once per block, but never beyond what a line
// of the longest allowed size needs.
std::optional<std::string> extend_backwards(const ReadAt& read, Unvisited& rest, std::size_t max_line_bytes,
                                            std::size_t block_bytes) {
  const std::size_t still_allowed = max_line_bytes + 1 - rest.text.size();
  const auto wanted = std::max(block_bytes, std::min(rest.text.size(), still_allowed));
  const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, rest.start));
  std::string wider(length + rest.text.size(), '\0');
  if (auto failed = read(wider.data(), length, rest.start - length)) return failed;
  std::memcpy(wider.data() + length, rest.text.data(), rest.text.size());
  rest.text = std::move(wider);
  rest.unsearched = length;
  rest.start -= length;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> visit_lines_backwards(const ReadAt& read, std::uint64_t size, std::size_t max_line_bytes,
                                                 const std::function<bool(std::string_view)>& visit,
                                                 std::size_t block_bytes) {
  Unvisited rest{{}, size};
  while (true) {
    // Every complete line in what is held, from the last: the bytes after each line feed.
    const auto feeds = feeds_in(rest.text, rest.unsearched);
    for (auto feed = feeds.rbegin(); feed != feeds.rend(); ++feed) {
      const std::string_view line = std::string_view(rest.text).substr(*feed + 1);
      if (line.size() <= max_line_bytes && !visit(without_carriage_return(line))) return std::nullopt;
      rest.text.resize(*feed);
    }
    rest.unsearched = 0;
    if (rest.text.size() > max_line_bytes) {
      bool found = false;
      if (auto failed = skip_to_previous_feed(read, rest, block_bytes, found)) return failed;
      if (!found) return std::nullopt;
      continue;
    }
    if (rest.start == 0) {
      visit(without_carriage_return(rest.text));
      return std::nullopt;
    }
    if (auto failed = extend_backwards(read, rest, max_line_bytes, block_bytes)) return failed;
  }
}

}  // namespace quillet::history
