#pragma once

#include <chrono>
#include <string>

#include "history/history_item.hpp"
#include "platform/clock.hpp"

namespace quillet::history {

// Milliseconds since the Unix epoch in decimal digits; "0" for a moment before it.
std::string epoch_millis_text(std::chrono::system_clock::time_point moment);

// The record stored for `payload` now: id and local time from `clock`, title and counts
// from the content, the rest copied unchanged.
HistoryItem build_history_item(const SnapshotPayload& payload, const platform::Clock& clock);

}  // namespace quillet::history
