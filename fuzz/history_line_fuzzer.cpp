// Feeds arbitrary bytes to the strict readers of history lines and snapshot payloads, and
// checks what they accept: a record read from a line is written back as a line that reads
// the same record and is its own canonical form; a line taken as canonical is exactly what the
// encoder writes; a payload's title stays within its limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "history/history_item.hpp"
#include "history/line_format.hpp"
#include "history/text_stats.hpp"

namespace {

using namespace quillet::history;

void require(bool holds) {
  if (!holds) __builtin_trap();
}

void check_line(std::string_view input, simdjson::dom::parser& parser) {
  const auto item = decode_history_line(input, parser);
  // A line taken as canonical is listed as stored: it must be exactly what the encoder writes.
  require(!is_canonical_history_line(input) || (item && encode_history_line(*item) == input));
  if (!item) return;
  require(is_canonical_history_line(encode_history_line(*item)));
  require(!invalid_utf8_field(*item).has_value());
  const std::string line = encode_history_line(*item);
  require(line.find('\n') == std::string::npos);
  const auto again = decode_history_line(line, parser);
  require(again.has_value() && *again == *item);
  require(encode_history_line(*again) == line);
}

void check_payload(std::string_view input, simdjson::dom::parser& parser) {
  simdjson::dom::element value;
  if (parser.parse(input.data(), input.size()).get(value) != simdjson::SUCCESS) return;
  const auto payload = decode_snapshot_payload(value);
  if (!payload) return;
  const std::string title = title_of(payload->content);
  require(simdjson::validate_utf8(title.data(), title.size()));
  require(char_count_of(title) <= kTitleMaxChars);
  require(char_count_of(payload->content) <= payload->content.size());
  require(line_count_of(payload->content) <= payload->content.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  simdjson::dom::parser parser;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_line(input, parser);
  check_payload(input, parser);
  return 0;
}
