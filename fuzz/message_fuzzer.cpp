// Feeds arbitrary bytes to the bridge's message reader. Whatever it gets, it answers a call or
// an error text, both valid UTF-8, and a parser reused from earlier messages (as the
// dispatcher keeps one) reads each message exactly as a fresh one does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <simdjson.h>

#include "shell/message.hpp"

namespace {

using namespace quillet::shell;

void require(bool holds) {
  if (!holds) __builtin_trap();
}

bool valid_utf8(std::string_view text) { return simdjson::validate_utf8(text.data(), text.size()); }

// What a decoding came to, in plain text, so two decodings can be compared.
std::string outcome(const std::variant<Call, MessageError>& decoded) {
  if (const auto* error = std::get_if<MessageError>(&decoded)) {
    require(valid_utf8(error->text) && valid_utf8(error->command));
    return "error " + error->text + " / " + error->command;
  }
  const auto& call = std::get<Call>(decoded);
  require(valid_utf8(call.name));
  return "call " + std::string(call.name) + " / " + (call.args ? simdjson::to_string(*call.args) : "no args");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static simdjson::dom::parser reused;
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  simdjson::dom::parser fresh;
  const std::string first = outcome(decode_call(fresh, message));
  require(outcome(decode_call(reused, message)) == first);
  return 0;
}
