#pragma once

#include <cstddef>
#include <filesystem>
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

// The newest `limit` readable records of the history file in `data_dir`, newest first; empty
// when there is no file. Reads from the end, so the cost follows `limit`, not the file's age.
Result<std::vector<HistoryItem>> read_history(const platform::FileAccess& files, const std::filesystem::path& data_dir,
                                              std::size_t limit = kHistoryLimit);

// The bodies of `save_snapshot` and `list_history`.
Result<HistoryItem> save_snapshot(const platform::FileAccess& files,
                                  const Result<std::filesystem::path>& located_data_dir, const SnapshotPayload& payload,
                                  const platform::Clock& clock);
Result<std::vector<HistoryItem>> list_history(const platform::FileAccess& files,
                                              const Result<std::filesystem::path>& located_data_dir);

}  // namespace quillet::history
