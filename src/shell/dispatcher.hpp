#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "core/result.hpp"
#include "history/backward_lines.hpp"
#include "shell/message.hpp"

namespace quillet::shell {

// A command's answer: the JSON text of its result ("null" when it has none), or its error text.
using CommandResult = Result<std::string>;

// The arguments object of one call, read on behalf of one command. A missing key, a null or
// a value of another JSON type is the bridge's own error, naming the argument and the command.
class Arguments {
 public:
  // `object` is empty when the call carried no arguments at all.
  Arguments(std::string_view command, std::optional<simdjson::dom::object> object)
      : command_(command), object_(object) {}

  [[nodiscard]] Result<bool> boolean(std::string_view key) const;
  [[nodiscard]] Result<std::string_view> string(std::string_view key) const;
  // Any non-null value; the command decodes it further (and words its own refusal with
  // `invalid()`).
  [[nodiscard]] Result<simdjson::dom::element> value(std::string_view key) const;
  [[nodiscard]] std::string invalid(std::string_view key, std::string_view expected) const;

 private:
  // The value of `key` read as a T; `expected` names T in the refusal.
  template <class T>
  [[nodiscard]] Result<T> typed(std::string_view key, std::string_view expected) const;

  std::string_view command_;
  std::optional<simdjson::dom::object> object_;
};

using CommandBody = std::function<CommandResult(const Arguments&)>;

// Maps command names (exact, case-sensitive) to bodies, and turns one bridge message
// `{"cmd": name, "args": {...}}` into one answer. Never throws, whatever the message holds:
// an exception from a body (running out of memory included) is answered as an error text.
class Dispatcher {
 public:
  // Fails when a command of that name is there already.
  [[nodiscard]] Status add(std::string name, CommandBody body);
  [[nodiscard]] CommandResult dispatch_message(std::string_view message) const;

  // The bridge refuses messages above this size outright; simdjson also bounds the nesting
  // depth. A little above the longest history line, so that a snapshot too large to store is
  // refused by the store with its own text, and a message never outgrows what listing reads.
  static constexpr std::size_t kMaxMessageBytes = history::kMaxLineBytes + 1024 * 1024;
  static constexpr std::size_t kReusedParserBytes = 64u * 1024;

 private:
  CommandResult dispatch_unguarded(std::string_view message) const;
  CommandResult dispatch_with(simdjson::dom::parser& parser, std::string_view message) const;

  std::map<std::string, CommandBody, std::less<>> commands_;
  mutable simdjson::dom::parser reused_parser_;
};

}  // namespace quillet::shell
