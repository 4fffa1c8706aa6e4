#include "history/line_format.hpp"

#include <array>
#include <bitset>
#include <cstdint>
#include <variant>

#include "json/json_writer.hpp"

namespace quillet::history {

namespace {

// One field of a record as it appears in JSON: its key and where it lives in the struct.
// The same table drives writing and the strict reading, so order and types cannot drift apart.
template <class Record>
struct Field {
  std::string_view key;
  std::variant<std::string Record::*, std::uint64_t Record::*> member;
};

constexpr std::array<Field<HistoryItem>, 10> kItemFields{{
    {"id", &HistoryItem::id},
    {"time", &HistoryItem::time},
    {"action", &HistoryItem::action},
    {"title", &HistoryItem::title},
    {"line_count", &HistoryItem::line_count},
    {"char_count", &HistoryItem::char_count},
    {"find", &HistoryItem::find},
    {"replace", &HistoryItem::replace},
    {"replace_count", &HistoryItem::replace_count},
    {"content", &HistoryItem::content},
}};

constexpr std::array<Field<SnapshotPayload>, 5> kPayloadFields{{
    {"action", &SnapshotPayload::action},
    {"content", &SnapshotPayload::content},
    {"find", &SnapshotPayload::find},
    {"replace", &SnapshotPayload::replace},
    {"replace_count", &SnapshotPayload::replace_count},
}};

// Texts must be strings (null included in the refusal); counts must be integers in the
// unsigned 64-bit range, never a fraction or exponent form, which simdjson keeps as doubles.
template <class Record>
bool read_field(simdjson::dom::element value, const Field<Record>& field, Record& record) {
  if (const auto* text = std::get_if<std::string Record::*>(&field.member)) {
    std::string_view read;
    if (value.get_string().get(read) != simdjson::SUCCESS) return false;
    record.*(*text) = read;
    return true;
  }
  std::uint64_t count = 0;
  if (value.get_uint64().get(count) != simdjson::SUCCESS) return false;
  record.*std::get<std::uint64_t Record::*>(field.member) = count;
  return true;
}

template <class Record, std::size_t N>
std::optional<Record> read_array(simdjson::dom::array array, const std::array<Field<Record>, N>& fields) {
  if (array.size() != N) return std::nullopt;
  Record record;
  std::size_t index = 0;
  for (simdjson::dom::element value : array) {
    if (!read_field(value, fields[index++], record)) return std::nullopt;
  }
  return record;
}

template <class Record, std::size_t N>
std::optional<Record> read_object(simdjson::dom::object object, const std::array<Field<Record>, N>& fields) {
  Record record;
  std::bitset<N> seen;
  for (auto [key, value] : object) {
    std::size_t index = 0;
    while (index < N && fields[index].key != key) ++index;
    if (index == N) continue;
    if (seen.test(index) || !read_field(value, fields[index], record)) return std::nullopt;
    seen.set(index);
  }
  if (!seen.all()) return std::nullopt;
  return record;
}

template <class Record, std::size_t N>
std::optional<Record> read_record(simdjson::dom::element value, const std::array<Field<Record>, N>& fields) {
  simdjson::dom::array array;
  if (value.get_array().get(array) == simdjson::SUCCESS) return read_array(array, fields);
  simdjson::dom::object object;
  if (value.get_object().get(object) == simdjson::SUCCESS) return read_object(object, fields);
  return std::nullopt;
}

}  // namespace

void append_history_line(std::string& line, const HistoryItem& item) {
  // Room for the texts, the keys and counts, and the line feed a writer adds; escapes are rare.
  line.reserve(line.size() + item.id.size() + item.time.size() + item.action.size() + item.title.size() +
               item.find.size() + item.replace.size() + item.content.size() + 256);
  char separator = '{';
  for (const auto& field : kItemFields) {
    line.push_back(separator);
    separator = ',';
    json::append_string(line, field.key);
    line.push_back(':');
    if (const auto* text = std::get_if<std::string HistoryItem::*>(&field.member)) {
      json::append_string(line, item.*(*text));
    } else {
      line.append(std::to_string(item.*std::get<std::uint64_t HistoryItem::*>(field.member)));
    }
  }
  line.push_back('}');
}

std::string encode_history_line(const HistoryItem& item) {
  std::string line;
  append_history_line(line, item);
  return line;
}

std::string encode_history_array(std::span<const HistoryItem> items) {
  std::string array = "[";
  for (const auto& item : items) {
    if (array.size() > 1) array.push_back(',');
    append_history_line(array, item);
  }
  array.push_back(']');
  return array;
}

std::optional<std::string_view> invalid_utf8_field(const HistoryItem& item) {
  for (const auto& field : kItemFields) {
    const auto* text = std::get_if<std::string HistoryItem::*>(&field.member);
    if (text == nullptr) continue;
    const std::string& value = item.*(*text);
    if (!simdjson::validate_utf8(value.data(), value.size())) return field.key;
  }
  return std::nullopt;
}

std::optional<HistoryItem> decode_history_line(std::string_view line, simdjson::dom::parser& parser) {
  // A byte-order mark is no JSON. Newer simdjson releases skip one where older ones refuse
  // it; a line must read the same whichever release the program is built with.
  if (line.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  simdjson::dom::element value;
  if (parser.parse(line.data(), line.size()).get(value) != simdjson::SUCCESS) return std::nullopt;
  return read_record(value, kItemFields);
}

std::optional<HistoryItem> decode_history_line(std::string_view line) {
  simdjson::dom::parser parser;
  return decode_history_line(line, parser);
}

std::optional<SnapshotPayload> decode_snapshot_payload(simdjson::dom::element value) {
  return read_record(value, kPayloadFields);
}

}  // namespace quillet::history
