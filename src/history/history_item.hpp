#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::history {

// What the page asks to store: the editor's text and the operation that produced it.
struct SnapshotPayload {
  std::string action;
  std::string content;
  std::string find;
  std::string replace;
  std::uint64_t replace_count = 0;

  bool operator==(const SnapshotPayload&) const = default;
};

// One stored snapshot. The field order is the key order of a history line and of every
// command result.
struct HistoryItem {
  std::string id;
  std::string time;
  std::string action;
  std::string title;
  std::uint64_t line_count = 0;
  std::uint64_t char_count = 0;
  std::string find;
  std::string replace;
  std::uint64_t replace_count = 0;
  std::string content;

  bool operator==(const HistoryItem&) const = default;
};

inline constexpr std::size_t kTitleMaxChars = 32;
inline constexpr std::string_view kBlankTitle = "空白文本";

}  // namespace quillet::history
