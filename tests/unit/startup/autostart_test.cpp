/*
 * Checks how Autostart turns a stored startup entry and the program's own path into an on or off
 * answer, and how it changes that entry. The tables run their cases against a fresh FakeStore that
 * is preset with an entry or with the names of steps that must fail, together with a function
 * yielding a path or an error. Results are compared as exact texts and, for changes, with the
 * exact order of store calls.
 */
#include "startup/autostart.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_autostart_store.hpp"

namespace quillet::startup {
namespace {

using platform::AutostartEntry;
using platform::ExecutablePath;
using testing::FakeStore;

constexpr const char* kProgram = "/opt/Quillet/quillet";

// The path is captured by value because the returned callable outlives this parameter.
ExecutablePath program_at(std::string path) {
  return [path] { return Result<std::string>(path); };
}

// The text given here must come back after the step's own prefix, as in "无法获取程序路径: no such
// process".
ExecutablePath unknown_program() {
  return [] { return Result<std::string>(fail("no such process")); };
}

// The answer as one readable text: "true", "false" or the error text.
std::string shown(const Result<bool>& answer) {
  if (!answer) return answer.error();
  return *answer ? "true" : "false";
}

TEST(AutostartEnabled, OnlyAnEnabledEntryRunningThisExactProgram) {
  struct Case {
    const char* name;
    std::optional<AutostartEntry> entry;
    bool expected;
  };
  // The command must equal the quoted path to the letter, so a missing quotation mark, another
  // letter case or an added argument counts as off. A matching command is still off when its flag
  // is false.
  const Case cases[] = {
      {"no entry", std::nullopt, false},
      {"this program", AutostartEntry{"\"/opt/Quillet/quillet\"", true}, true},
      {"this program, switched off", AutostartEntry{"\"/opt/Quillet/quillet\"", false}, false},
      {"without quotation marks", AutostartEntry{"/opt/Quillet/quillet", true}, false},
      {"other letter case", AutostartEntry{"\"/opt/quillet/quillet\"", true}, false},
      {"with an argument", AutostartEntry{"\"/opt/Quillet/quillet\" --hidden", true}, false},
  };
  for (const Case& c : cases) {
    FakeStore store;
    store.entry = c.entry;
    auto enabled = Autostart(store, program_at(kProgram)).enabled();
    // Has to stop the test on failure, since the next line dereferences the result.
    ASSERT_TRUE(enabled) << c.name << ": " << enabled.error();
    EXPECT_EQ(*enabled, c.expected) << c.name;
  }
}

TEST(AutostartEnabled, FailsWithTheStepsText) {
  struct Case {
    const char* name;
    std::set<std::string> failing;
    bool program_known;
    const char* error;
  };
  // The second case fixes the order: with both steps failing, the read error is the one reported.
  // The third shows that the path is needed even when there is no entry to compare it with, so the
  // answer is an error and not "false".
  const Case cases[] = {
      {"store unreadable", {"read"}, true, "无法读取开机启动设置: read failed"},
      {"store unreadable and path unknown", {"read"}, false, "无法读取开机启动设置: read failed"},
      {"path unknown, even with no entry", {}, false, "无法获取程序路径: no such process"},
      {"path not expressible in the store", {"command_for"}, true, "无法获取程序路径: command_for failed"},
  };
  for (const Case& c : cases) {
    FakeStore store;
    store.failing = c.failing;
    auto enabled = Autostart(store, c.program_known ? program_at(kProgram) : unknown_program()).enabled();
    ASSERT_FALSE(enabled) << c.name;
    EXPECT_EQ(enabled.error(), c.error) << c.name;
  }
}

TEST(SetAutostartEnabled, StopsAtTheFailingStepWithItsText) {
  struct Case {
    const char* name;
    bool enable;
    std::set<std::string> failing;
    bool program_known;
    // Text as shown() gives it, so that a success and an error fit one column.
    const char* expected;
    // A refused call is still listed, while command_for leaves no trace here even when it fails.
    std::vector<std::string> calls;
  };
  const std::string write_call = "write \"/opt/Quillet/quillet\"";
  // Switching on opens with "create", works out the command and then writes. Switching off opens
  // without "create" and succeeds with an unknown path. After a failing step no further call may
  // appear.
  const Case cases[] = {
      {"switch on", true, {}, true, "true", {"open create", write_call}},
      {"switch off", false, {}, true, "false", {"open", "remove"}},
      {"switch off needs no path", false, {}, false, "false", {"open", "remove"}},
      {"on, cannot open", true, {"open"}, true, "无法打开开机启动设置: open failed", {"open create"}},
      {"off, cannot open", false, {"open"}, true, "无法打开开机启动设置: open failed", {"open"}},
      {"on, path unknown", true, {}, false, "无法获取程序路径: no such process", {"open create"}},
      {"on, path not expressible", true, {"command_for"}, true, "无法获取程序路径: command_for failed",
       {"open create"}},
      {"on, cannot write", true, {"write"}, true, "无法开启开机启动: write failed", {"open create", write_call}},
      {"off, cannot remove", false, {"remove"}, true, "无法关闭开机启动: remove failed", {"open", "remove"}},
  };
  for (const Case& c : cases) {
    FakeStore store;
    store.failing = c.failing;
    auto result = Autostart(store, c.program_known ? program_at(kProgram) : unknown_program()).set_enabled(c.enable);
    EXPECT_EQ(shown(result), c.expected) << c.name;
    EXPECT_EQ(store.calls, c.calls) << c.name;
  }
}

// One store serves all four calls, so enabled() judges the command that set_enabled() wrote and
// not a literal from the test. The two would disagree here if they built the command differently.
TEST(SetAutostartEnabled, WhatWasWrittenReadsBackAsOn) {
  FakeStore store;
  Autostart autostart(store, program_at(kProgram));
  ASSERT_EQ(shown(autostart.set_enabled(true)), "true");
  EXPECT_EQ(shown(autostart.enabled()), "true");
  ASSERT_EQ(shown(autostart.set_enabled(false)), "false");
  EXPECT_EQ(shown(autostart.enabled()), "false");
}

}  // namespace
}  // namespace quillet::startup
