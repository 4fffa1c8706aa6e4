/*
 * Sends whole JSON messages through a Dispatcher and checks the answer, either the command's JSON
 * text or an error text. Most cases sit in one parameterised table run against echo_dispatcher(),
 * whose two commands show whether an argument was decoded or left alone. Separate tests cover what
 * the table cannot: registering a name twice, commands that throw, and messages near or above the
 * size limit.
 */
#include "shell/dispatcher.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace quillet::shell {
namespace {

// A dispatcher with two commands that echo what they decoded.
Dispatcher echo_dispatcher() {
  // The EXPECTs also check that both names are accepted; a failure there shows up in each test
  // that builds this dispatcher.
  Dispatcher dispatcher;
  EXPECT_TRUE(dispatcher.add("set_flag", [](const Arguments& args) -> CommandResult {
    auto flag = args.boolean("flag");
    // Passes the decoding error on as the command's answer, which is how the rows on missing and
    // invalid arguments get their text.
    if (!flag) return fail(flag.error());
    return std::string(*flag ? "true" : "false");
  }));
  // Never looks at its arguments, so the rows using it show which faults are found before a
  // command runs.
  EXPECT_TRUE(dispatcher.add("no_args", [](const Arguments&) -> CommandResult { return std::string("null"); }));
  return dispatcher;
}

struct MessageCase {
  std::string name;
  std::string message;
  bool succeeds;
  std::string expected;  // the result, or a part of the error text
};

// GoogleTest finds this by argument-dependent lookup. It prints the name alone, as the message of
// one row holds 200,000 brackets.
void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class DispatchMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(DispatchMessage, AnswersAsExpected) {
  const auto& c = GetParam();
  // A new dispatcher for each row, so no row depends on another.
  auto result = echo_dispatcher().dispatch_message(c.message);
  ASSERT_EQ(result.has_value(), c.succeeds) << (result ? *result : result.error());
  if (c.succeeds) {
    EXPECT_EQ(*result, c.expected);
  } else {
    // Only a part of the error is compared, so a row can leave out wording it does not care about.
    EXPECT_NE(result.error().find(c.expected), std::string::npos) << result.error();
  }
}

// Gives balanced brackets: nested(2) is [[]]. The depth must not be negative, as it becomes a
// string length.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The rows separate two kinds of fault. JSON that is broken anywhere, even in an argument the
// command never reads, refuses the whole message as malformed; so does nesting 100,000 deep.
// Well-formed JSON with a value that cannot be represented, such as a lone surrogate or
// 18446744073709551616, one past the 64-bit range, is an error of that argument alone. An unknown
// command is reported ahead of such an argument. The lambda at the end turns the row names into
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, DispatchMessage,
    ::testing::Values(
        MessageCase{"boolean_true", R"({"cmd":"set_flag","args":{"flag":true}})", true, "true"},
        MessageCase{"extra_keys_ignored", R"({"cmd":"set_flag","args":{"flag":false,"force":1}})", true, "false"},
        MessageCase{"no_args_object", R"({"cmd":"no_args"})", true, "null"},
        MessageCase{"null_args_object", R"({"cmd":"no_args","args":null})", true, "null"},
        MessageCase{"args_ignored_when_unused", R"({"cmd":"no_args","args":{"x":1}})", true, "null"},
        MessageCase{"unknown_command", R"({"cmd":"nope","args":{}})", false, "command `nope` not found"},
        MessageCase{"name_is_case_sensitive", R"({"cmd":"Set_Flag","args":{"flag":true}})", false, "not found"},
        MessageCase{"missing_argument", R"({"cmd":"set_flag","args":{}})", false,
                    "missing argument `flag` of command `set_flag`"},
        MessageCase{"null_argument", R"({"cmd":"set_flag","args":{"flag":null}})", false,
                    "invalid argument `flag` of command `set_flag`"},
        MessageCase{"string_instead_of_boolean", R"({"cmd":"set_flag","args":{"flag":"true"}})", false,
                    "expected a boolean"},
        MessageCase{"not_json", "set_flag", false, "malformed message"},
        MessageCase{"empty", "", false, "malformed message"},
        MessageCase{"not_an_object", R"(["set_flag"])", false, "malformed message"},
        MessageCase{"no_name", R"({"args":{}})", false, "`cmd` must be a string"},
        MessageCase{"name_not_a_string", R"({"cmd":7})", false, "`cmd` must be a string"},
        MessageCase{"args_not_an_object", R"({"cmd":"no_args","args":[1]})", false, "`args` must be an object"},
        MessageCase{"trailing_garbage", R"({"cmd":"no_args"} x)", false, "malformed message"},
        MessageCase{"lone_surrogate_in_an_argument", R"({"cmd":"set_flag","args":{"flag":"\ud800"}})", false,
                    "bridge: invalid argument `flag` of command `set_flag`: its value cannot be read: a string holds"},
        MessageCase{"count_beyond_64_bits_deep_in_an_argument",
                    R"({"cmd":"set_flag","args":{"flag":{"n":[18446744073709551616]}}})", false,
                    "bridge: invalid argument `flag` of command `set_flag`: its value cannot be read: a number"},
        MessageCase{"unreadable_argument_of_an_unknown_command", R"({"cmd":"nope","args":{"x":"\udc00"}})", false,
                    "bridge: command `nope` not found"},
        MessageCase{"broken_null_in_an_argument", R"({"cmd":"set_flag","args":{"flag":nend}})", false,
                    "malformed message"},
        MessageCase{"broken_structure_is_no_argument_error", R"({"cmd":"set_flag","args":{"flag":tru}})", false,
                    "malformed message"},
        MessageCase{"deeply_nested", R"({"cmd":"no_args","args":{"x":)" + nested(100000) + "}}", false,
                    "malformed message"}),
    [](const auto& info) { return info.param.name; });

TEST(Dispatcher, RefusesASecondCommandOfTheSameNameAndKeepsTheFirst) {
  Dispatcher dispatcher;
  ASSERT_TRUE(dispatcher.add("twice", [](const Arguments&) -> CommandResult { return std::string("1"); }));
  auto second = dispatcher.add("twice", [](const Arguments&) -> CommandResult { return std::string("2"); });
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "bridge: command `twice` is registered twice");
  // The first body still answers, so the refused add() has not replaced it.
  EXPECT_EQ(dispatcher.dispatch_message(R"({"cmd":"twice"})"), CommandResult("1"));
}

TEST(Dispatcher, AnExceptionFromABodyIsAnsweredAsAnErrorAndTheNextCallStillWorks) {
  struct Case {
    std::string name;
    // A function and not a stored exception, because the last row throws an int, which has no
    // common base with the others.
    std::function<void()> raise;
    std::string error;
  };
  // Running out of memory has a text of its own, other standard exceptions add their what(), and a
  // thrown value of any other type leaves no reason to give.
  const Case cases[] = {
      {"out_of_memory", [] { throw std::bad_alloc(); }, "bridge: not enough memory to answer the command"},
      {"standard_exception", [] { throw std::length_error("vector too long"); },
       "bridge: the command failed: vector too long"},
      {"anything_else", [] { throw 7; }, "bridge: the command failed"},
  };
  for (const auto& c : cases) {
    // Built anew for each row, since "throws" could not be registered twice in one dispatcher.
    Dispatcher dispatcher = echo_dispatcher();
    // Holding c by reference is fine here: the table outlives the dispatcher, which ends with the
    // loop body.
    ASSERT_TRUE(dispatcher.add("throws", [&c](const Arguments&) -> CommandResult {
      c.raise();
      return std::string("null");
    }));
    auto answer = dispatcher.dispatch_message(R"({"cmd":"throws"})");
    ASSERT_FALSE(answer.has_value()) << c.name;
    EXPECT_EQ(answer.error(), c.error) << c.name;
    // Sent to the same dispatcher, to show that the exception left it usable.
    auto next = dispatcher.dispatch_message(R"({"cmd":"set_flag","args":{"flag":true}})");
    EXPECT_EQ(next, CommandResult("true")) << c.name;
  }
}

TEST(Dispatcher, AMessageLargerThanAHistoryLineCanHoldIsRefusedUnread) {
  // The text alone is as long as the limit, so the JSON around it takes the message over.
  const std::string text(Dispatcher::kMaxMessageBytes, 'a');
  auto answer = echo_dispatcher().dispatch_message(R"({"cmd":"no_args","args":{"text":")" + text + R"("}})");
  ASSERT_FALSE(answer.has_value());
  EXPECT_TRUE(answer.error().starts_with("bridge: message too large")) << answer.error();
}

TEST(Dispatcher, LargeValidMessageIsAnswered) {
  // 8 MiB, to show that a large message is answered as long as it stays within the limit, even
  // when the command ignores its arguments.
  const std::string big(8 * 1024 * 1024, 'a');
  auto result = echo_dispatcher().dispatch_message(R"({"cmd":"no_args","args":{"text":")" + big + R"("}})");
  ASSERT_TRUE(result.has_value()) << result.error();
}

}  // namespace
}  // namespace quillet::shell
