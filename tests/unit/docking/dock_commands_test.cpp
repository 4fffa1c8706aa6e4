#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_window.hpp"
#include "shell/app_config.hpp"
#include "shell/commands.hpp"
#include "startup/fake_autostart_store.hpp"

namespace quillet::docking {
namespace {

using testing::FakeWindow;
using testing::RecordingEvents;

TEST(DockCommands, AnswerNullOrTheErrorTextAndCheckOnlyTheEdgesType) {
  struct Case {
    const char* name;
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
    FakeWindow window;
    if (!c.failing.empty()) window.failing = {c.failing};
    RecordingEvents events;
    SharedDockState dock;
    startup::testing::FakeStore store;
    startup::Autostart autostart(store, [] { return Result<std::string>("/opt/Quillet/quillet"); });
    shell::Dispatcher dispatcher;
    shell::register_commands(dispatcher, {kAppConfig, window, events, dock, autostart});

    auto answer = dispatcher.dispatch_message(c.message);
    EXPECT_EQ(answer ? *answer : answer.error(), c.answer) << c.name;
    EXPECT_EQ(!window.last_arguments("set_decorated").empty(), c.reshaped) << c.name;
  }
}

}  // namespace
}  // namespace quillet::docking
