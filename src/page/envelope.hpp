#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace quillet::page {

// A page host whose channel carries one text each way frames the page's calls and its own
// answers and events as below. The page sends "<kind><id>:<body>": kind 'c' for a command
// (the body is the dispatcher's message, `{"cmd":…,"args":…}`), 's' for a window service (the
// body is its name); the id, a decimal number the page picks, comes back with the answer.
// Kind 'd' (no body) tells that the page's handlers are done with the event asked under that
// id (see event_envelope).
enum class CallKind { command, service, event_done };

struct WebMessage {
  CallKind kind;
  std::uint64_t id;
  std::string_view body;
};

// The call a frame holds, or nothing for a frame that is not one.
std::optional<WebMessage> read_web_message(std::string_view frame);

// The answer to call `id` as one JSON text, the result as a value in it (never a text to
// parse again): `{"id":7,"ok":<result>}` or `{"id":7,"error":"<text>"}`. `result` holds the
// JSON text of the value.
std::string answer_envelope(std::uint64_t id, const Result<std::string>& result);

// An event for the page's listeners: `{"event":"<name>"}`; with `ask`,
// `{"event":"<name>","ask":<ask>}`, which the page answers with "d<ask>:" once its handlers
// have done with it.
std::string event_envelope(std::string_view event, std::optional<std::uint64_t> ask = std::nullopt);

// The bridge's refusal of an answer of `size` bytes that the page's engine cannot hold, when it
// holds at most `limit`.
std::string oversized_answer(std::size_t size, std::size_t limit);

// The bridge's answer when the engine refuses the answer's text as no JSON.
inline constexpr std::string_view kAnswerNotJson = "bridge: the answer is no JSON text";

// The bridge's answer to a window service the page host does not offer.
inline constexpr std::string_view kNoWindowService = "bridge: no such window service";

// The bridge's refusal of a call from anywhere but the program's own page.
inline constexpr std::string_view kNotOwnPage = "bridge: calls are answered only for the program's own page";

}  // namespace quillet::page
