#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::history {

// The longest line the history file holds, in bytes without its line feed. A longer line is
// unreadable like any damaged one, so listing needs memory for one line of this size, however
// large the file. The bridge accepts no message larger than this, and the store refuses to
// write a longer line, so nothing answered as saved is ever skipped.
inline constexpr std::size_t kMaxLineBytes = 16u * 1024 * 1024;

// Reads `length` bytes at `offset` into `into`; answers the reason when it cannot.
using ReadAt = std::function<std::optional<std::string>(char* into, std::size_t length, std::uint64_t offset)>;

// Hands each line of the first `size` bytes of a file to `visit`, last line first, until
// `visit` answers false; a carriage return before a line feed is left out. A line longer than
// `max_line_bytes` is skipped without being held in memory, so at most about that much plus
// one block of the file is held at once. A final line feed yields an empty last line, which
// no record reader accepts. Answers the reason when a read fails.
std::optional<std::string> visit_lines_backwards(const ReadAt& read, std::uint64_t size, std::size_t max_line_bytes,
                                                 const std::function<bool(std::string_view)>& visit,
                                                 std::size_t block_bytes = 256 * 1024);

}  // namespace quillet::history
