/*
 * Turns one message into one answer: dispatch_message catches exceptions, dispatch_unguarded picks
 * a parser by message size, and dispatch_with decodes the call, finds its body and runs it. The
 * name and arguments a body sees live in the parser's memory, so it has to copy what it wants to
 * keep. Small messages share one parser, so a body must not dispatch another message, and calls
 * must not overlap across threads.
 */
#include "shell/dispatcher.hpp"

#include <exception>
#include <new>
#include <string>

namespace quillet::shell {

namespace {

std::string not_found(std::string_view name) { return bridge_error("command " + quoted_name(name) + " not found"); }

}  // namespace

// For key `pinned` of command `set_pinned` and "a boolean" this gives: bridge: invalid argument
// `pinned` of command `set_pinned`: expected a boolean.
std::string Arguments::invalid(std::string_view key, std::string_view expected) const {
  return argument_error(command_, key, "expected " + std::string(expected));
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
  // value() has already refused a missing key and null, so the get below fails just for another
  // JSON type; nothing is converted, and a boolean sent as the string "true" is refused.
  auto element = value(key);
  if (!element) return fail(element.error());
  T result{};
  if (element->get(result) != simdjson::SUCCESS) return fail(invalid(key, expected));
  return result;
}

Result<bool> Arguments::boolean(std::string_view key) const { return typed<bool>(key, "a boolean"); }

Result<std::string_view> Arguments::string(std::string_view key) const { return typed<std::string_view>(key, "a string"); }

Status Dispatcher::add(std::string name, CommandBody body) {
  // try_emplace leaves an existing entry as it was, so the first registration stays; the error
  // reads the name from the map because `name` has been handed over.
  auto [command, added] = commands_.try_emplace(std::move(name), std::move(body));
  if (!added) return fail(bridge_error("command " + quoted_name(command->first) + " is registered twice"));
  return {};
}

CommandResult Dispatcher::dispatch_message(std::string_view message) const {
  // The window shell calls this from its event loop, which an exception would end.
  try {
    return dispatch_unguarded(message);
  } catch (const std::bad_alloc&) {
    // This handler has to stand before the one for std::exception, a base of bad_alloc, which
    // would otherwise take the case.
    return fail(bridge_error("not enough memory to answer the command"));
  } catch (const std::exception& error) {
    return fail(bridge_error(std::string("the command failed: ") + error.what()));
  } catch (...) {
    return fail(bridge_error("the command failed"));
  }
}

CommandResult Dispatcher::dispatch_unguarded(std::string_view message) const {
  if (message.size() > kMaxMessageBytes) {
    return fail(bridge_error("message too large: " + std::to_string(message.size()) + " bytes, at most " +
                             std::to_string(kMaxMessageBytes)));
  }
  // Everyday calls reuse one parser (allocating one costs more than the whole call); a large
  // pasted text gets a parser of its own, so its buffers do not outlive the call.
  if (message.size() <= kReusedParserBytes) {
    // Capacity is 0 until the first small message, so this allocates once. A message of 65536
    // bytes still fits here; one of 65537 takes the path below. Allocating explicitly also sets
    // the depth limit, in place of the library's default.
    if (reused_parser_.capacity() == 0 && reused_parser_.allocate(kReusedParserBytes, kMaxMessageDepth) != simdjson::SUCCESS) {
      return fail(bridge_error("cannot allocate the message parser"));
    }
    return dispatch_with(reused_parser_, message);
  }
  simdjson::dom::parser parser;
  if (parser.allocate(message.size(), kMaxMessageDepth) != simdjson::SUCCESS) {
    return fail(bridge_error("message too large"));
  }
  return dispatch_with(parser, message);
}

CommandResult Dispatcher::dispatch_with(simdjson::dom::parser& parser, std::string_view message) const {
  auto decoded = decode_call(parser, message);
  if (auto* error = std::get_if<MessageError>(&decoded)) {
    // An unknown command is reported as such even when one of its arguments is unreadable, as it
    // would be for a sound message. A malformed message leaves `command` empty and keeps its own
    // text.
    if (!error->command.empty() && !commands_.contains(error->command)) return fail(not_found(error->command));
    return fail(std::move(error->text));
  }
  const auto& call = std::get<Call>(decoded);
  auto command = commands_.find(call.name);
  if (command == commands_.end()) return fail(not_found(call.name));
  return command->second(Arguments(call.name, call.args));
}

}  // namespace quillet::shell
