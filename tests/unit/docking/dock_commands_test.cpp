/*
 * Sends JSON messages through the command layer to a fake window and checks the answer: null on
 * success, otherwise the error text. The text of a failed window step reaches the caller as it is,
 * while a missing or mistyped edge is refused before the window is reshaped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_commands.hpp"

namespace quillet::docking {
namespace {

TEST(DockCommands, AnswerNullOrTheErrorTextAndCheckOnlyTheEdgesType) {
  struct Case {
    const char* name;
    // The edge must be a string, but its value does not matter: an empty one collapses the window
    // just as well.
    std::string message;
    std::string failing;
    std::string answer;  // the JSON result, or the error text
    bool reshaped;
  };
  for (const Case& c : {
           Case{"collapse, the page's edge", R"({"cmd":"collapse_to_edge","args":{"edge":"float"}})", "", "null",
                true},
           Case{"collapse, any other edge", R"({"cmd":"collapse_to_edge","args":{"edge":""}})", "", "null", true},
           Case{"collapse, edge missing", R"({"cmd":"collapse_to_edge","args":{}})", "",
                "bridge: missing argument `edge` of command `collapse_to_edge`", false},
           Case{"collapse, edge not a string", R"({"cmd":"collapse_to_edge","args":{"edge":1}})", "",
                "bridge: invalid argument `edge` of command `collapse_to_edge`: expected a string", false},
           Case{"collapse fails", R"({"cmd":"collapse_to_edge","args":{"edge":"float"}})", "set_size",
                "无法收起窗口: set_size failed", true},
           Case{"expand", R"({"cmd":"expand_from_edge","args":{}})", "", "null", true},
           Case{"expand fails", R"({"cmd":"expand_from_edge"})", "current_monitor",
                "无法获取屏幕信息: current_monitor failed", false},
       }) {
    testing::FakeCommands commands;
    if (!c.failing.empty()) commands.window.failing = {c.failing};
    auto answer = commands.call(c.message);
    EXPECT_EQ(answer ? *answer : answer.error(), c.answer) << c.name;
    // A recorded set_decorated serves as the sign of a reshape. Collapse calls it before set_size,
    // so that failure still counts as reshaped, whereas a failing current_monitor stops expand
    // before reaching it.
    EXPECT_EQ(!commands.window.last_arguments("set_decorated").empty(), c.reshaped) << c.name;
  }
}

}  // namespace
}  // namespace quillet::docking
