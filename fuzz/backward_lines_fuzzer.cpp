// Reads arbitrary bytes as a history file from its end, with a small line limit and small
// blocks so that long lines and lines across blocks are common, and checks that it yields
// exactly the lines and records that a plain forward split of the whole text yields.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "history/backward_lines.hpp"
#include "history/line_format.hpp"

namespace {

using namespace quillet::history;

void require(bool holds) {
  if (!holds) __builtin_trap();
}

// Newest first, as a listing hands them out.
std::vector<std::string> forward_lines(std::string_view text, std::size_t max_line) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (true) {
    const std::size_t feed = text.find('\n', begin);
    std::string_view line = text.substr(begin, feed == std::string_view::npos ? std::string_view::npos : feed - begin);
    if (line.size() <= max_line) {
      if (line.ends_with('\r')) line.remove_suffix(1);
      lines.emplace_back(line);
    }
    if (feed == std::string_view::npos) break;
    begin = feed + 1;
  }
  std::ranges::reverse(lines);
  return lines;
}

std::vector<std::string> backward_lines(std::string_view text, std::size_t max_line, std::size_t block) {
  const ReadAt read = [text](char* into, std::size_t length, std::uint64_t offset) -> std::optional<std::string> {
    require(offset + length <= text.size());
    std::memcpy(into, text.data() + offset, length);
    return std::nullopt;
  };
  std::vector<std::string> lines;
  const auto failed = visit_lines_backwards(read, text.size(), max_line, [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  }, block);
  require(!failed.has_value());
  return lines;
}

std::vector<HistoryItem> decoded(const std::vector<std::string>& lines, simdjson::dom::parser& parser) {
  std::vector<HistoryItem> items;
  for (const auto& line : lines) {
    if (auto item = decode_history_line(line, parser)) items.push_back(std::move(*item));
  }
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t max_line = data[0];
  const std::size_t block = 1 + data[1] % 64;
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  const auto forward = forward_lines(text, max_line);
  const auto backward = backward_lines(text, max_line, block);
  require(backward == forward);
  simdjson::dom::parser parser;
  require(decoded(backward, parser) == decoded(forward, parser));
  return 0;
}
