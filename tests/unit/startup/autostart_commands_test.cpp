/*
 * Drives the autostart commands with the JSON messages a page would send and checks the text that
 * comes back. Each row gets its own FakeCommands with its own store, so a switch made in one row
 * is not seen by the next. Within a row the messages share that store, which lets a question
 * follow a switch.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_commands.hpp"

namespace quillet::startup {
namespace {

TEST(AutostartCommands, AnswerJsonBooleansOrTheErrorText) {
  struct Case {
    const char* name;
    std::vector<std::string> messages;  // sent in order; the last one's answer is checked
    std::string failing;
    std::string answer;  // the JSON result, or the error text
  };
  const std::string switch_on = R"({"cmd":"set_autostart_enabled","args":{"enabled":true}})";
  const std::string switch_off = R"({"cmd":"set_autostart_enabled","args":{"enabled":false}})";
  const std::string ask = R"({"cmd":"get_autostart_enabled"})";
  // Switching answers with the new state, so switching off gives "false" as a success. Errors of
  // the store carry a text for the attempted action, while argument errors come from the bridge.
  for (const Case& c : {
           Case{"off at first", {ask}, "", "false"},
           Case{"switched on", {switch_on}, "", "true"},
           Case{"on once switched on", {switch_on, ask}, "", "true"},
           Case{"switched off", {switch_on, switch_off}, "", "false"},
           Case{"off once switched off", {switch_on, switch_off, ask}, "", "false"},
           Case{"store unreadable", {ask}, "read", "无法读取开机启动设置: read failed"},
           Case{"cannot write", {switch_on}, "write", "无法开启开机启动: write failed"},
           Case{"enabled missing", {R"({"cmd":"set_autostart_enabled","args":{}})"}, "",
                "bridge: missing argument `enabled` of command `set_autostart_enabled`"},
           Case{"enabled not a boolean", {R"({"cmd":"set_autostart_enabled","args":{"enabled":"true"}})"}, "",
                "bridge: invalid argument `enabled` of command `set_autostart_enabled`: expected a boolean"},
       }) {
    testing::FakeCommands commands;
    // Set before the first message, so the failure is in place for the whole row.
    if (!c.failing.empty()) commands.store.failing = {c.failing};
    shell::CommandResult answer;
    // Each answer replaces the one before, which leaves the last for the check.
    for (const std::string& message : c.messages) answer = commands.call(message);
    EXPECT_EQ(answer ? *answer : answer.error(), c.answer) << c.name;
  }
}

}  // namespace
}  // namespace quillet::startup
