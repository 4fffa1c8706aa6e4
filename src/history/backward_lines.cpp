#include "history/backward_lines.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quillet::history {

namespace {

std::string_view without_carriage_return(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The part of the file that has not been handed out yet, ending just before a line feed (or
// at the end of the file): bytes [start, start + text.size()).
struct Unvisited {
  std::string text;
  std::uint64_t start;
};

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
    if (const auto feed = block.rfind('\n'); feed != std::string::npos) {
      block.resize(feed);
      rest.text = std::move(block);
      found = true;
      return std::nullopt;
    }
  }
  rest.text.clear();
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
  rest.start -= length;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> visit_lines_backwards(const ReadAt& read, std::uint64_t size, std::size_t max_line_bytes,
                                                 const std::function<bool(std::string_view)>& visit,
                                                 std::size_t block_bytes) {
  Unvisited rest{{}, size};
  while (true) {
    // Every complete line in what is held: the bytes after its last line feed.
    std::size_t feed;
    while ((feed = rest.text.rfind('\n')) != std::string::npos) {
      const std::string_view line = std::string_view(rest.text).substr(feed + 1);
      if (line.size() <= max_line_bytes && !visit(without_carriage_return(line))) return std::nullopt;
      rest.text.resize(feed);
    }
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
