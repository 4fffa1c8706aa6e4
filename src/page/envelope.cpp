/*
 * Parses the page's framed calls and builds the JSON texts sent back. A message's body is a view
 * into the frame, so the frame's text must outlive the message.
 */
#include "page/envelope.hpp"

#include <charconv>

#include "json/json_writer.hpp"

namespace quillet::page {

std::optional<WebMessage> read_web_message(std::string_view frame) {
  if (frame.empty()) return std::nullopt;
  CallKind kind{};
  switch (frame.front()) {
    case 'c': kind = CallKind::command; break;
    case 's': kind = CallKind::service; break;
    case 'd': kind = CallKind::event_done; break;
    default: return std::nullopt;
  }
  const auto colon = frame.find(':');
  // A colon at index 1 means the id has no digits.
  if (colon == std::string_view::npos || colon == 1) return std::nullopt;
  std::uint64_t id = 0;
  const char* digits_end = frame.data() + colon;
  // For an unsigned id from_chars accepts no sign or space and reports overflow; stopping short of
  // the colon reveals a stray character, as in "c12x:".
  const auto [end, error] = std::from_chars(frame.data() + 1, digits_end, id);
  if (error != std::errc() || end != digits_end) return std::nullopt;
  return WebMessage{kind, id, frame.substr(colon + 1)};
}

std::string answer_envelope(std::uint64_t id, const Result<std::string>& result) {
  std::string out = "{\"id\":" + std::to_string(id);
  if (result) {
    out.reserve(out.size() + result->size() + 8);
    // The result goes in as it is, so it must already be JSON, while an error is plain text and
    // needs quoting.
    out.append(",\"ok\":").append(*result);
  } else {
    out.append(",\"error\":");
    json::append_string(out, result.error());
  }
  out.push_back('}');
  return out;
}

std::string event_envelope(std::string_view event, std::optional<std::uint64_t> ask) {
  std::string out = "{\"event\":";
  json::append_string(out, event);
  if (ask) out.append(",\"ask\":").append(std::to_string(*ask));
  out.push_back('}');
  return out;
}

std::string oversized_answer(std::size_t size, std::size_t limit) {
  // Shifting by 20 rounds down to whole MiB: 70000000 bytes read as 66.
  return "bridge: the answer is too large for the page: " + std::to_string(size >> 20) + " MiB, more than " +
         std::to_string(limit >> 20) + " MiB";
}

}  // namespace quillet::page
