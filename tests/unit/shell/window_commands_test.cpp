/*
 * Checks the window commands and the handling of a close request, which meet in the dock state's
 * allow_close flag. close_app() sets the flag and then asks the window to close;
 * on_close_requested() lets a close through only if the flag is set, and otherwise asks the page.
 */
#include "shell/window_commands.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_window.hpp"
#include "fakes/poison.hpp"

namespace quillet::shell {
namespace {

using testing::FakeWindow;
using testing::poison;
using testing::RecordingEvents;

TEST(SetPinned, SwitchesAlwaysOnTopOrReportsTheWindowsReason) {
  FakeWindow window;
  ASSERT_TRUE(set_pinned(window, false));
  EXPECT_FALSE(window.on_top);

  window.failing = {"set_always_on_top"};
  auto result = set_pinned(window, true);
  ASSERT_FALSE(result);
  // The command's own text comes first, then the reason the window gave.
  EXPECT_EQ(result.error(), "无法设置置顶: set_always_on_top failed");
}

TEST(CloseApp, AllowsTheCloseThenRequestsIt) {
  FakeWindow window;
  docking::SharedDockState dock;
  ASSERT_TRUE(close_app(window, dock));
  EXPECT_TRUE(dock.lock()->allow_close);
  EXPECT_EQ(window.operations, std::vector<std::string>{"request_close"});
}

TEST(CloseApp, FailedRequestKeepsTheCloseAllowed) {
  FakeWindow window;
  window.failing = {"request_close"};
  docking::SharedDockState dock;
  auto result = close_app(window, dock);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "无法关闭窗口: request_close failed");
  // The flag is not taken back when the request fails, so a later close request goes through
  // without asking the page.
  EXPECT_TRUE(dock.lock()->allow_close);
}

TEST(CloseApp, PoisonedLockRefusesAndTouchesNothing) {
  FakeWindow window;
  docking::SharedDockState dock;
  poison(dock);
  auto result = close_app(window, dock);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "无法锁定关闭状态");
  // The lock is checked before the window is touched, so no close is requested that would then be
  // held.
  EXPECT_TRUE(window.operations.empty());
  EXPECT_FALSE(dock.lock()->allow_close);
}

TEST(CloseRequest, HeldAndAskedOfThePageUntilAQuitIsConfirmed) {
  struct Case {
    const char* name;
    bool allow_close;
    bool poisoned;
    bool lets_close;
  };
  // The poisoned row has the flag set and is still held: a flag behind a poisoned lock does not
  // count as a confirmed quit.
  for (const Case& c : {Case{"not confirmed", false, false, false}, Case{"confirmed", true, false, true},
                        Case{"poisoned lock", true, true, false}}) {
    docking::SharedDockState dock;
    dock.lock()->allow_close = c.allow_close;
    if (c.poisoned) poison(dock);
    RecordingEvents events;
    EXPECT_EQ(on_close_requested(dock, events), c.lets_close) << c.name;
    const std::vector<std::string> asked{"close-choice-requested"};
    EXPECT_EQ(events.emitted, c.lets_close ? std::vector<std::string>{} : asked) << c.name;
  }
}

}  // namespace
}  // namespace quillet::shell
