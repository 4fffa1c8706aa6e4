#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/file_access.hpp"

namespace quillet::history {

// The editor's latest text, kept apart from the history while it is typed: the history gets
// one snapshot per pause, the draft follows the typing so that a crash or a power cut loses
// at most the last moments of it. Two files take turns, each rewritten whole and synced, and
// each carries a number one above the other's: a write cut off halfway spoils only the older
// one, so the newer whole draft is always there to read.
inline constexpr std::string_view kDraftFileNames[] = {"draft-a", "draft-b"};

// Keeps `text` as the draft in `located_data_dir`; an empty text says there is none.
Status save_draft(const platform::FileAccess& files, const Result<std::filesystem::path>& located_data_dir,
                  std::string_view text);

// The newest whole draft; empty when there is none.
Result<std::string> read_draft(const platform::FileAccess& files,
                               const Result<std::filesystem::path>& located_data_dir);

}  // namespace quillet::history
