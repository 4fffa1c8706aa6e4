/*
 * Makes the record to store from a payload and the clock, deriving the title and counts from the
 * content.
 */
#include "history/build_item.hpp"

#include "history/text_stats.hpp"

namespace quillet::history {

std::string epoch_millis_text(std::chrono::system_clock::time_point moment) {
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
  // The cast truncates towards zero, so a moment less than a millisecond before the epoch is
  // already 0; earlier ones are negative and are replaced, so the id never carries a minus sign.
  return millis > 0 ? std::to_string(millis) : "0";
}

HistoryItem build_history_item(const SnapshotPayload& payload, const platform::Clock& clock) {
  HistoryItem item;
  item.id = epoch_millis_text(clock.now());
  item.time = clock.local_time_text(clock.now());
  item.action = payload.action;
  item.title = title_of(payload.content);
  item.line_count = line_count_of(payload.content);
  item.char_count = char_count_of(payload.content);
  item.find = payload.find;
  item.replace = payload.replace;
  item.replace_count = payload.replace_count;
  item.content = payload.content;
  return item;
}

}  // namespace quillet::history
