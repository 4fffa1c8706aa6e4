#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "history/history_item.hpp"

namespace quillet::history {

// The record as one compact JSON object in key order, without a line feed. Every byte is
// fixed (see json::append_string); the texts must be valid UTF-8, or the line would not read
// back (`invalid_utf8_field` tells).
std::string encode_history_line(const HistoryItem& item);
// The same, appended to `out` (saves a copy of a large text).
void append_history_line(std::string& out, const HistoryItem& item);

// Whether `line` is byte for byte what `encode_history_line` writes for the record that
// `decode_history_line` reads from it. Much cheaper than reading and writing it again.
bool is_canonical_history_line(std::string_view line);

// Appends the record of one line of the history file to `out` as `append_history_line`
// writes it: the line itself when it is in that form already, else the line read and written
// again. Answers false, appending nothing, for a line that holds no record.
bool append_listed_record(std::string& out, std::string_view line, simdjson::dom::parser& parser);

// The name of the first text field that is not valid UTF-8, or nothing.
std::optional<std::string_view> invalid_utf8_field(const HistoryItem& item);

// One line of the history file (without its line feed; a carriage return before it may
// remain). Strict: one JSON value with only white space around it, an object holding each of
// the ten keys exactly once (others are ignored) or an array of exactly the ten values in
// order; texts as strings, counts as integers in 0..2^64-1. Anything else gives nothing.
std::optional<HistoryItem> decode_history_line(std::string_view line, simdjson::dom::parser& parser);
std::optional<HistoryItem> decode_history_line(std::string_view line);

// The argument of `save_snapshot`, by the same rules with its five keys.
std::optional<SnapshotPayload> decode_snapshot_payload(simdjson::dom::element value);

// How a refused payload is described to the page's developer.
inline constexpr std::string_view kPayloadShape =
    "an object with the strings `action`, `content`, `find`, `replace` and the unsigned 64-bit integer "
    "`replace_count`, each once (or an array of these five values in that order)";

}  // namespace quillet::history
