/*
 * Decodes a bridge message into a Call, or into the text saying why it holds none. decode_call
 * parses the whole message with the caller's DOM parser; if that fails, unreadable_argument walks
 * the same text again with simdjson's on-demand parser, value by value, to find an argument to
 * blame. first_error_in finds the error and unreadable_value decides whether it concerns a value
 * or the JSON itself. Messages that parse skip this second pass.
 */
#include "shell/message.hpp"

namespace quillet::shell {

namespace {

// The empty second field is the command name: it tells the dispatcher that there is no command to
// look up.
MessageError malformed(std::string_view detail) { return {bridge_error(std::string("malformed message: ").append(detail)), {}}; }

// The first error inside `value`, reading every part of it (the whole-message parse does not
// say where it failed).
simdjson::error_code first_error_in(simdjson::ondemand::value value, int depth = 0) {
  // Bounds the recursion. The argument's own value is depth 0, so depth 64 is still read and 65 is
  // an error, which unreadable_value does not count as a bad value.
  if (depth > static_cast<int>(kMaxMessageDepth)) return simdjson::DEPTH_ERROR;
  simdjson::ondemand::json_type type;
  if (auto error = value.type().get(type)) return error;
  switch (type) {
    case simdjson::ondemand::json_type::object: {
      simdjson::ondemand::object object;
      if (auto error = value.get_object().get(object)) return error;
      for (auto field : object) {
        std::string_view key;
        simdjson::ondemand::value inner;
        // Keys are unescaped too, so a bad escape in a nested key is found like one in a string
        // value.
        if (auto error = field.unescaped_key().get(key)) return error;
        if (auto error = field.value().get(inner)) return error;
        if (auto error = first_error_in(inner, depth + 1)) return error;
      }
      return simdjson::SUCCESS;
    }
    case simdjson::ondemand::json_type::array: {
      simdjson::ondemand::array array;
      if (auto error = value.get_array().get(array)) return error;
      for (auto element : array) {
        simdjson::ondemand::value inner;
        if (auto error = element.get(inner)) return error;
        if (auto error = first_error_in(inner, depth + 1)) return error;
      }
      return simdjson::SUCCESS;
    }
    case simdjson::ondemand::json_type::string: {
      std::string_view text;
      // Unescaping happens in this call, so this is where a lone surrogate shows up.
      return value.get_string().get(text);
    }
    case simdjson::ondemand::json_type::number: {
      simdjson::ondemand::number number;
      return value.get_number().get(number);
    }
    case simdjson::ondemand::json_type::boolean: {
      bool flag = false;
      return value.get_bool().get(flag);
    }
    case simdjson::ondemand::json_type::null: {
      // Not through operator bool, which throws for a broken atom such as `nend`.
      bool null = false;
      if (auto error = value.is_null().get(null)) return error;
      return null ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
    }
  }
  return simdjson::SUCCESS;
}

// What is wrong with a value that is well formed JSON but cannot be read; nothing for a
// message that is broken as such.
std::optional<std::string> unreadable_value(simdjson::error_code error) {
  // Other codes mean broken JSON or excessive nesting; nullopt sends the caller back to the
  // general malformed text.
  switch (error) {
    case simdjson::STRING_ERROR: return "a string holds an escape that stands for no character, such as a lone surrogate";
    case simdjson::NUMBER_ERROR:
    case simdjson::NUMBER_OUT_OF_RANGE: return "a number is out of the range that can be read";
    default: return std::nullopt;
  }
}

// For a message the parser refused: the argument whose value could not be read, if that is
// what went wrong, named with its command.
std::optional<MessageError> unreadable_argument(std::string_view message) {
  simdjson::ondemand::parser parser;
  // The on-demand parser needs spare bytes after the text, which a string_view does not promise,
  // so the message is copied.
  const simdjson::padded_string padded(message);
  simdjson::ondemand::document document;
  simdjson::ondemand::object call;
  // An error code other than SUCCESS converts to true, and `||` stops at the first, so the object
  // is read just from a document that was set.
  if (parser.iterate(padded).get(document) || document.get_object().get(call)) return std::nullopt;
  std::string command;
  for (auto field : call) {
    std::string_view key;
    if (field.unescaped_key().get(key)) return std::nullopt;
    if (key == "cmd") {
      std::string_view name;
      if (field.value().get_string().get(name)) return std::nullopt;
      // Copied into a string because the name goes into the returned error, which outlives this
      // function's parser.
      command = name;
      continue;
    }
    simdjson::ondemand::object args;
    // Fields are taken in message order, so an argument can be named just when `cmd` came before
    // `args`. Another key, or `args` first, ends the search with the general text.
    if (key != "args" || command.empty() || field.value().get_object().get(args)) return std::nullopt;
    for (auto argument : args) {
      std::string_view name;
      simdjson::ondemand::value value;
      if (argument.unescaped_key().get(name) || argument.value().get(value)) return std::nullopt;
      if (auto error = first_error_in(value)) {
        auto problem = unreadable_value(error);
        if (!problem) return std::nullopt;
        // A lone surrogate in `content` of `save_draft` gives: bridge: invalid argument `content`
        // of command `save_draft`: its value cannot be read, followed by the reason.
        return MessageError{argument_error(command, name, "its value cannot be read: " + *problem), command};
      }
    }
    // The arguments were all readable, so the error lies elsewhere in the message.
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string bridge_error(std::string_view text) { return std::string("bridge: ").append(text); }

std::string quoted_name(std::string_view name) { return std::string("`").append(name).append("`"); }

// Adds the bridge prefix itself, so its result must not go through bridge_error again.
std::string argument_error(std::string_view command, std::string_view key, std::string_view problem) {
  return bridge_error("invalid argument " + quoted_name(key) + " of command " + quoted_name(command) + ": " +
                      std::string(problem));
}

std::variant<Call, MessageError> decode_call(simdjson::dom::parser& parser, std::string_view message) {
  simdjson::dom::object call;
  // By default parse copies a text that lacks padding, so `message` needs none. Valid JSON that is
  // not an object, such as `[1]`, also fails here, at the get.
  if (auto error = parser.parse(message.data(), message.size()).get(call); error != simdjson::SUCCESS) {
    if (auto argument = unreadable_argument(message)) return *argument;
    return malformed(simdjson::error_message(error));
  }

  std::string_view name;
  simdjson::dom::element name_element;
  if (call.at_key("cmd").get(name_element) != simdjson::SUCCESS || name_element.get(name) != simdjson::SUCCESS) {
    return malformed("`cmd` must be a string");
  }

  // No arguments at all (or null) reads as an empty object.
  std::optional<simdjson::dom::object> args;
  simdjson::dom::element args_element;
  if (call.at_key("args").get(args_element) == simdjson::SUCCESS && !args_element.is_null()) {
    simdjson::dom::object object;
    // A list or a string is refused here, while a missing or null `args` leaves the optional
    // empty.
    if (args_element.get(object) != simdjson::SUCCESS) return malformed("`args` must be an object");
    args = object;
  }
  return Call{name, args};
}

}  // namespace quillet::shell
