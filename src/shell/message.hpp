#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <simdjson.h>

namespace quillet::shell {

// No message nests deeper than this.
inline constexpr std::size_t kMaxMessageDepth = 64;

// One command call as the page sends it: `{"cmd": name, "args": {...}}`.
struct Call {
  std::string_view name;
  // Empty when the call carried no arguments at all (or null).
  std::optional<simdjson::dom::object> args;
};

// Why a message holds no call: the bridge's error text. `command` names the command when the
// message is sound but for the value of one of its arguments, which the text then names.
struct MessageError {
  std::string text;
  std::string command;
};

// Reads a bridge message with `parser`, whose memory the call's texts live in.
std::variant<Call, MessageError> decode_call(simdjson::dom::parser& parser, std::string_view message);

// The bridge's own error texts.
std::string bridge_error(std::string_view text);
std::string quoted_name(std::string_view name);
std::string argument_error(std::string_view command, std::string_view key, std::string_view problem);

}  // namespace quillet::shell
