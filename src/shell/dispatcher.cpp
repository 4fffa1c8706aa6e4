#include "shell/dispatcher.hpp"

#include <string>

namespace quillet::shell {

namespace {

std::string bridge_error(std::string_view text) { return std::string("bridge: ").append(text); }

std::string quoted_name(std::string_view name) { return std::string("`").append(name).append("`"); }

}  // namespace

std::string Arguments::invalid(std::string_view key, std::string_view expected) const {
  return bridge_error("invalid argument " + quoted_name(key) + " of command " + quoted_name(command_) + ": expected " +
                      std::string(expected));
}

Result<simdjson::dom::element> Arguments::value(std::string_view key) const {
  simdjson::dom::element element;
  if (!object_ || object_->at_key(key).get(element) != simdjson::SUCCESS) {
    return fail(bridge_error("missing argument " + quoted_name(key) + " of command " + quoted_name(command_)));
  }
  if (element.is_null()) return fail(invalid(key, "a value, not null"));
  return element;
}

template <class T>
Result<T> Arguments::typed(std::string_view key, std::string_view expected) const {
  auto element = value(key);
  if (!element) return fail(element.error());
  T result{};
  if (element->get(result) != simdjson::SUCCESS) return fail(invalid(key, expected));
  return result;
}

Result<bool> Arguments::boolean(std::string_view key) const { return typed<bool>(key, "a boolean"); }

Result<std::string_view> Arguments::string(std::string_view key) const { return typed<std::string_view>(key, "a string"); }

Status Dispatcher::add(std::string name, CommandBody body) {
  auto [command, added] = commands_.try_emplace(std::move(name), std::move(body));
  if (!added) return fail(bridge_error("command " + quoted_name(command->first) + " is registered twice"));
  return {};
}

CommandResult Dispatcher::dispatch_message(std::string_view message) const {
  if (message.size() > kMaxMessageBytes) return fail(bridge_error("message too large"));
  // Everyday calls reuse one parser (allocating one costs more than the whole call); a large
  // pasted text gets a parser of its own, so its buffers do not outlive the call.
  if (message.size() <= kReusedParserBytes) {
    if (reused_parser_.capacity() == 0 && reused_parser_.allocate(kReusedParserBytes, kMaxDepth) != simdjson::SUCCESS) {
      return fail(bridge_error("cannot allocate the message parser"));
    }
    return dispatch_with(reused_parser_, message);
  }
  simdjson::dom::parser parser;
  if (parser.allocate(message.size(), kMaxDepth) != simdjson::SUCCESS) {
    return fail(bridge_error("message too large"));
  }
  return dispatch_with(parser, message);
}

CommandResult Dispatcher::dispatch_with(simdjson::dom::parser& parser, std::string_view message) const {
  simdjson::dom::object call;
  if (auto error = parser.parse(message.data(), message.size()).get(call); error != simdjson::SUCCESS) {
    return fail(bridge_error(std::string("malformed message: ") + simdjson::error_message(error)));
  }

  std::string_view name;
  simdjson::dom::element name_element;
  if (call.at_key("cmd").get(name_element) != simdjson::SUCCESS || name_element.get(name) != simdjson::SUCCESS) {
    return fail(bridge_error("malformed message: `cmd` must be a string"));
  }

  // No arguments at all (or null) reads as an empty object.
  std::optional<simdjson::dom::object> args;
  simdjson::dom::element args_element;
  if (call.at_key("args").get(args_element) == simdjson::SUCCESS && !args_element.is_null()) {
    simdjson::dom::object object;
    if (args_element.get(object) != simdjson::SUCCESS) {
      return fail(bridge_error("malformed message: `args` must be an object"));
    }
    args = object;
  }

  auto command = commands_.find(name);
  if (command == commands_.end()) return fail(bridge_error("command " + quoted_name(name) + " not found"));
  return command->second(Arguments(name, args));
}

}  // namespace quillet::shell
