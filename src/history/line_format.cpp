#include "history/line_format.hpp"

#include <array>
#include <bitset>
#include <charconv>
#include <cstdint>
#include <cstring>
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

// Reads a line from its start and tells whether it is exactly what `append_history_line`
// writes: the keys in order, no white space, every text escaped the one way the encoder does,
// counts in plain decimal. Such a line needs no reading and writing again to be listed.
class CanonicalReader {
 public:
  explicit CanonicalReader(std::string_view line) : rest_(line) {}

  bool record() {
    char separator = '{';
    for (const auto& field : kItemFields) {
      if (!take(separator) || !take('"') || !take(field.key) || !take("\":")) return false;
      separator = ',';
      const bool read = std::holds_alternative<std::string HistoryItem::*>(field.member) ? text() : count();
      if (!read) return false;
    }
    return take('}') && rest_.empty();
  }

 private:
  bool take(char c) {
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }

  bool take(std::string_view literal) {
    if (!rest_.starts_with(literal)) return false;
    rest_.remove_prefix(literal.size());
    return true;
  }

  // A string literal whose only escapes are those the encoder writes (see json::append_string).
  bool text() {
    if (!take('"')) return false;
    for (;;) {
      skip_plain_bytes();
      if (rest_.empty()) return false;
      const char c = rest_.front();
      rest_.remove_prefix(1);
      if (c == '"') return true;
      if (c != '\\' || !escape()) return false;
    }
  }

  bool escape() {
    if (rest_.empty()) return false;
    const char kind = rest_.front();
    rest_.remove_prefix(1);
    if (std::string_view("\"\\bfnrt").find(kind) != std::string_view::npos) return true;
    // \u00xx, lowercase, only for the control characters without a short form.
    if (kind != 'u' || rest_.size() < 4 || !rest_.starts_with("00")) return false;
    const char high = rest_[2];
    const char low = rest_[3];
    rest_.remove_prefix(4);
    const int low_value = low >= '0' && low <= '9' ? low - '0' : low >= 'a' && low <= 'f' ? low - 'a' + 10 : -1;
    if ((high != '0' && high != '1') || low_value < 0) return false;
    const int value = (high - '0') * 16 + low_value;
    return value != '\b' && value != '\t' && value != '\n' && value != '\f' && value != '\r';
  }

  // Passes over bytes that stand for themselves in a string: all but the quote, the backslash
  // and the control characters. Eight at a time, as these make up nearly all of a record.
  void skip_plain_bytes() {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    const auto has_zero_byte = [](std::uint64_t word) { return ((word - kOnes) & ~word & kHighs) != 0; };
    std::size_t i = 0;
    for (; i + 8 <= rest_.size(); i += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, rest_.data() + i, 8);
      const bool control = ((word - kOnes * 0x20) & ~word & kHighs) != 0;
      if (control || has_zero_byte(word ^ (kOnes * '"')) || has_zero_byte(word ^ (kOnes * '\\'))) break;
    }
    while (i < rest_.size()) {
      const auto byte = static_cast<unsigned char>(rest_[i]);
      if (byte < 0x20 || byte == '"' || byte == '\\') break;
      ++i;
    }
    rest_.remove_prefix(i);
  }

  // An unsigned 64-bit count in decimal, without a leading zero.
  bool count() {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
    const auto digits = static_cast<std::size_t>(end - rest_.data());
    if (error != std::errc() || (digits > 1 && rest_.front() == '0')) return false;
    rest_.remove_prefix(digits);
    return true;
  }

  std::string_view rest_;
};

}  // namespace

bool is_canonical_history_line(std::string_view line) {
  return simdjson::validate_utf8(line.data(), line.size()) && CanonicalReader(line).record();
}

bool append_listed_record(std::string& out, std::string_view line, simdjson::dom::parser& parser) {
  if (is_canonical_history_line(line)) {
    out.append(line);
    return true;
  }
  auto item = decode_history_line(line, parser);
  if (!item) return false;
  append_history_line(out, *item);
  return true;
}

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
