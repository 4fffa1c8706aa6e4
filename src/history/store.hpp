#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "history/history_item.hpp"
#include "platform/clock.hpp"
#include "platform/file_access.hpp"

namespace quillet::history {

inline constexpr std::string_view kHistoryFileName = "history.jsonl";
inline constexpr std::size_t kHistoryLimit = 500;

// The data directory, created with its missing parents (for their owner alone). `located` is
// where the system puts the application's data, or why it cannot tell.
Result<std::filesystem::path> resolve_data_dir(const platform::FileAccess& files,
                                               const Result<std::filesystem::path>& located);

// Appends `item` as one line to the history file in `data_dir`, creating the file. The line
// goes out in a single append, so writers in other processes never interleave inside it, and
// after a cut-off line it starts on a line of its own. Answers once the line is on the disk.
// Waits for no other program: a lock held by one for more than half a second is gone around.
Status append_history_item(const platform::FileAccess& files, const std::filesystem::path& data_dir,
                           const HistoryItem& item);

// A listing of no records.
inline constexpr std::string_view kNoRecords = "[]";

// The newest `limit` readable records of the history file in `data_dir`, newest first, as a
// JSON array of records in the form `encode_history_line` writes; empty when there is no file.
// Reads from the end, so the cost follows `limit`, not the file's age.
Result<std::string> read_history(const platform::FileAccess& files, const std::filesystem::path& data_dir,
                                 std::size_t limit = kHistoryLimit);

// What a listing holds now, against an earlier listing of the same file: a page that keeps
// that listing brings it up to date from the records appended since, without reading and
// drawing the whole history again.
struct HistoryUpdate {
  // Where this answer leaves off in the file; handed back on the next call.
  std::string mark;
  // True when `items` is the whole listing, as `read_history` gives it: when the file was
  // changed otherwise than by whole lines appended after `mark`, or `mark` names no place in
  // it. False when `items` are only the records appended since `mark`, newest first; the
  // listing is then these before the earlier one's, the newest `limit` of them.
  bool whole = true;
  // A JSON array, as `read_history` gives it.
  std::string items{kNoRecords};
  std::size_t limit = kHistoryLimit;
};

// The history file in `data_dir` against the listing that answered `mark` ("" for none).
Result<HistoryUpdate> read_history_since(const platform::FileAccess& files, const std::filesystem::path& data_dir,
                                         std::string_view mark, std::size_t limit = kHistoryLimit);

// The bodies of `save_snapshot`, `list_history` and `list_history_since`.
Result<HistoryItem> save_snapshot(const platform::FileAccess& files,
                                  const Result<std::filesystem::path>& located_data_dir, const SnapshotPayload& payload,
                                  const platform::Clock& clock);
Result<std::string> list_history(const platform::FileAccess& files,
                                 const Result<std::filesystem::path>& located_data_dir);
Result<HistoryUpdate> list_history_since(const platform::FileAccess& files,
                                         const Result<std::filesystem::path>& located_data_dir, std::string_view mark);

}  // namespace quillet::history
