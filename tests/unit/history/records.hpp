/*
 * Builds the payloads and records the history tests save, and reads back what they stored. Files
 * go in and out as raw bytes, so a test can plant broken text and compare results byte for byte. A
 * listing is turned back into records through the line decoder, so a listed record can be compared
 * directly with a saved one.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <simdjson.h>

#include "core/result.hpp"
#include "fakes/fake_clock.hpp"
#include "history/history_item.hpp"
#include "history/line_format.hpp"

// What the history tests share that needs no particular system: records, payloads, UTF-8 and
// whole files. (support.hpp adds the POSIX helpers.)
namespace quillet::history::testing {

using quillet::testing::at_millis;
using quillet::testing::FakeClock;

// A file that cannot be opened reads as an empty string.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the bytes
// are there for the next reader.
inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline SnapshotPayload payload_with(std::string content, std::string action = "manual") {
  return {std::move(action), std::move(content), "", "", 0};
}

// A well-formed record whose (ASCII) content tells it apart.
inline HistoryItem item_with(std::string content) {
  HistoryItem item;
  item.id = "1736412345678";
  item.time = "2025-01-09 16:45:45";
  item.action = "manual";
  item.title = content.empty() ? "空白文本" : content;
  item.line_count = 1;
  item.char_count = content.size();
  // Moved last, because the title and the count above are taken from it.
  item.content = std::move(content);
  return item;
}

// The records of a listing's JSON array, each read by the line format's strict rules.
inline Result<std::vector<HistoryItem>> records_of(const Result<std::string>& listing) {
  if (!listing) return fail(listing.error());
  // Must outlive the loop below: the array and its elements point into the parser's memory.
  simdjson::dom::parser parser;
  simdjson::dom::array array;
  if (parser.parse(*listing).get_array().get(array) != simdjson::SUCCESS) return fail("no JSON array: " + *listing);
  std::vector<HistoryItem> items;
  for (simdjson::dom::element element : array) {
    auto item = decode_history_line(simdjson::minify(element));
    if (!item) return fail("no record: " + simdjson::minify(element));
    items.push_back(std::move(*item));
  }
  return items;
}

// Every byte after the first carries six bits: U+8A9E (語) gives E8 AA 9E.
inline std::string utf8(char32_t scalar) {
  std::string out;
  if (scalar < 0x80) {
    out += static_cast<char>(scalar);
  } else if (scalar < 0x800) {
    out += static_cast<char>(0xC0 | (scalar >> 6));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else if (scalar < 0x10000) {
    out += static_cast<char>(0xE0 | (scalar >> 12));
    out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (scalar >> 18));
    out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  }
  return out;
}

}  // namespace quillet::history::testing
