/*
 * Drives collapse and expand against a fake window that records each operation with its arguments
 * and can fail at a chosen call. Collapse reads the monitor, position and size, stores the icon's
 * rectangle and the geometry to restore in the shared dock state, then reshapes the window and
 * emits an event. Expand reads the monitor, takes the saved geometry out of that state and applies
 * it. The tests pin the order of the steps, the state and error text left by a failure at each of
 * them, and the conversion between physical and logical pixels.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "docking/collapse.hpp"
#include "docking/dock_printing.hpp"
#include "docking/expand.hpp"
#include "fakes/fake_window.hpp"
#include "fakes/poison.hpp"

namespace quillet::docking {
namespace {

using testing::FakeWindow;
using testing::RecordingEvents;
using Strings = std::vector<std::string>;
using Arguments = std::vector<std::vector<double>>;

// Gives the operations expected up to and including a failing step. The count must not exceed the
// list's size, as begin() + count is not checked.
std::vector<std::string> first(const Strings& all, std::size_t count) { return {all.begin(), all.begin() + count}; }

// An expanded window at (1000, 200), 916 × 659, on a full HD monitor at scale 1.
FakeWindow expanded_window() {
  FakeWindow window;
  window.position = {1000, 200};
  window.window_size = {916, 659};
  return window;
}

// The readings, then the window steps in their fixed order.
const Strings kCollapseOperations{
    "current_monitor", "outer_position",  "size",                "set_min_size", "set_decorated",
    "set_resizable",   "set_maximizable", "set_taskbar_visible", "unminimize",   "show",
    "set_size",        "set_outer_position", "show"};

TEST(Collapse, ReshapesTheWindowIntoTheIconInTheFixedOrder) {
  FakeWindow window = expanded_window();
  RecordingEvents events;
  SharedDockState dock;

  ASSERT_TRUE(collapse(window, events, dock));
  EXPECT_EQ(window.operations, kCollapseOperations);
  // One entry per operation: readings and calls without parameters record an empty list, flags
  // record 0 or 1. The minimum size drops to 56 × 56 before set_size asks for that size, since a
  // window is normally held to its minimum.
  const Arguments expected{{}, {}, {}, {56, 56}, {0}, {0}, {0}, {0}, {}, {}, {56, 56}, {1000, 200}, {}};
  EXPECT_EQ(window.arguments, expected);
  EXPECT_EQ(events.emitted, Strings{"dock-collapsed"});
}

TEST(Collapse, StopsAtTheFailingStepWithItsTextAndKeepsWhatWasDone) {
  // Stored once the three readings have succeeded and before the first window step, so a failure
  // in a later step leaves the state saying collapsed although the reshape is incomplete.
  const DockState recorded{DockRect{1000, 200, 56, 56}, DockRect{1000, 200, 916, 659}, true, false};
  struct Case {
    std::optional<std::size_t> failing_call;  // index into kCollapseOperations
    std::string error;
    // The failing call is recorded too, so a failure at index n leaves n + 1 operations: index 3
    // gives 4.
    std::size_t operations_run;
    bool state_recorded;
  };
  for (const Case& c : {
           Case{0, "无法获取屏幕信息: current_monitor failed", 1, false},
           Case{1, "无法读取窗口位置: outer_position failed", 2, false},
           Case{2, "无法读取窗口大小: size failed", 3, false},
           Case{3, "无法调整最小尺寸: set_min_size failed", 4, true},
           Case{4, "无法隐藏窗口边框: set_decorated failed", 5, true},
           Case{5, "无法锁定悬浮图标大小: set_resizable failed", 6, true},
           Case{6, "无法禁用悬浮图标最大化: set_maximizable failed", 7, true},
           Case{7, "无法隐藏任务栏图标: set_taskbar_visible failed", 8, true},
           Case{8, "无法恢复窗口显示: unminimize failed", 9, true},
           Case{9, "无法显示悬浮图标: show failed", 10, true},
           Case{10, "无法收起窗口: set_size failed", 11, true},
           Case{11, "无法定位悬浮图标: set_outer_position failed", 12, true},
           Case{12, "无法显示悬浮图标: show failed", 13, true},
           Case{std::nullopt, "", 13, true},
       }) {
    // The index belongs in the name because show runs twice, at 9 and 12, with the same error
    // text.
    const std::string name = c.failing_call ? kCollapseOperations[*c.failing_call] + " #" +
                                                  std::to_string(*c.failing_call)
                                            : "no failure";
    FakeWindow window = expanded_window();
    window.failing_call = c.failing_call;
    RecordingEvents events;
    SharedDockState dock;

    auto result = collapse(window, events, dock);
    EXPECT_EQ(result ? "" : result.error(), c.error) << name;
    EXPECT_EQ(window.operations, first(kCollapseOperations, c.operations_run)) << name;
    EXPECT_EQ(*dock.lock(), c.state_recorded ? recorded : DockState{}) << name;
    // The event follows the last window step, so a failure at any step, even the second show,
    // suppresses it.
    EXPECT_EQ(events.emitted, c.error.empty() ? Strings{"dock-collapsed"} : Strings{}) << name;
  }
}

TEST(Collapse, RefusesWithoutAMonitorOrWithAPoisonedLockAndChangesNothing) {
  struct Case {
    const char* name;
    bool no_monitor;
    std::string error;
    std::size_t operations_run;
  };
  // The lock is tried only after position and size have been read, so the poisoned case records 3
  // operations, while a missing monitor stops after the first reading.
  for (const Case& c : {Case{"no monitor", true, "没有可用屏幕", 1}, Case{"poisoned lock", false, "无法读取悬浮位置", 3}}) {
    FakeWindow window = expanded_window();
    // This makes the query succeed with no monitor, which has its own error text, distinct from
    // that of a failed query.
    if (c.no_monitor) window.monitor.reset();
    RecordingEvents events;
    SharedDockState dock;
    if (!c.no_monitor) testing::poison(dock);

    auto result = collapse(window, events, dock);
    EXPECT_EQ(result ? "" : result.error(), c.error) << c.name;
    EXPECT_EQ(window.operations, first(kCollapseOperations, c.operations_run)) << c.name;
    // A poisoned lock still gives access to the state, so the comparison works in both cases.
    EXPECT_EQ(*dock.lock(), DockState{}) << c.name;
    EXPECT_TRUE(events.emitted.empty()) << c.name;
  }
}

TEST(Collapse, PlacesTheIconAndSavesTheExpandedGeometry) {
  const platform::Monitor scaled{{0, 0, 2560, 1392}, 1.5};
  struct Case {
    const char* name;
    platform::Monitor monitor;
    platform::Point position;  // physical
    platform::Size size;       // physical
    // A restore rectangle already held while collapsed is kept, or a second collapse would save
    // the icon's own size. Otherwise the window's current geometry is saved, raised to at least
    // 620 × 420, so a 56 × 56 window is saved as 620 × 420.
    DockState before;
    DockState after;
  };
  // Window readings are divided by the scale: 300 / 1.5 = 200 and 1374 / 1.5 = 916. A remembered
  // icon spot takes precedence over the window's corner, and either is then kept 8 pixels inside
  // the work area: y 1030 becomes 1040 - 56 - 8 = 976, and x 2500 becomes 1920 - 56 - 8 = 1856.
  for (const Case& c : {
           Case{"first collapse: icon at the window's corner",
                {{0, 0, 1920, 1040}, 1.0}, {1000, 200}, {916, 659}, {},
                {DockRect{1000, 200, 56, 56}, DockRect{1000, 200, 916, 659}, true, false}},
           Case{"corner off screen: icon pulled 8 pixels inside",
                {{0, 0, 1920, 1040}, 1.0}, {-30, 1030}, {900, 620}, {},
                {DockRect{8, 976, 56, 56}, DockRect{-30, 1030, 900, 620}, true, false}},
           Case{"scale 1.5: logical, unrounded",
                scaled, {1501, 300}, {1374, 931}, {},
                {DockRect{1501 / 1.5, 200, 56, 56}, DockRect{1501 / 1.5, 200, 916, 931 / 1.5}, true, false}},
           Case{"again while collapsed: first geometry kept, remembered spot pulled inside",
                {{0, 0, 1920, 1040}, 1.0}, {-200, 500}, {56, 56},
                {DockRect{-200, 500, 56, 56}, DockRect{1000, 200, 916, 659}, true, false},
                {DockRect{8, 500, 56, 56}, DockRect{1000, 200, 916, 659}, true, false}},
           Case{"after an expand that failed early: the icon's geometry raised to the least size",
                {{0, 0, 1920, 1040}, 1.0}, {300, 400}, {56, 56},
                {DockRect{300, 400, 56, 56}, std::nullopt, false, false},
                {DockRect{300, 400, 56, 56}, DockRect{300, 400, 620, 420}, true, false}},
           Case{"icon remembered on another monitor: placed on the window's monitor",
                {{0, 0, 1920, 1040}, 1.0}, {1000, 200}, {916, 659},
                {DockRect{2500, 300, 56, 56}, std::nullopt, false, true},
                {DockRect{1856, 300, 56, 56}, DockRect{1000, 200, 916, 659}, true, true}},
       }) {
    FakeWindow window;
    window.monitor = c.monitor;
    window.position = c.position;
    window.window_size = c.size;
    RecordingEvents events;
    SharedDockState dock(c.before);

    ASSERT_TRUE(collapse(window, events, dock)) << c.name;
    EXPECT_EQ(*dock.lock(), c.after) << c.name;
    // The spot asked of the window must equal the recorded one, clamping included, because the
    // next collapse starts from the record.
    EXPECT_EQ(window.last_arguments("set_outer_position"),
              (std::vector<double>{c.after.float_rect->x, c.after.float_rect->y}))
        << c.name;
  }
}

// The monitor is the only reading recorded here, since the geometry to restore comes from the dock
// state and not from the window.
const Strings kExpandOperations{
    "current_monitor", "set_min_size", "set_decorated",      "set_resizable", "set_maximizable",
    "set_taskbar_visible", "set_size", "set_outer_position", "show",          "focus"};

// The icon at (1000, 200) after a collapse from a 916 × 659 window there.
FakeWindow icon_window() {
  FakeWindow window;
  window.position = {1000, 200};
  window.window_size = {56, 56};
  return window;
}
// Equals what collapse records for expanded_window(), so the expand tests begin where a collapse
// ends.
const DockState kCollapsed{DockRect{1000, 200, 56, 56}, DockRect{1000, 200, 916, 659}, true, false};

TEST(Expand, RestoresTheSavedGeometryInTheFixedOrder) {
  FakeWindow window = icon_window();
  RecordingEvents events;
  SharedDockState dock(kCollapsed);

  ASSERT_TRUE(expand(window, events, dock));
  EXPECT_EQ(window.operations, kExpandOperations);
  // The flags are 1 where collapse passed 0, and the minimum size returns to 620 × 420 before the
  // window grows. Size and position are those of the saved restore rectangle.
  const Arguments expected{{}, {620, 420}, {1}, {1}, {1}, {1}, {916, 659}, {1000, 200}, {}, {}};
  EXPECT_EQ(window.arguments, expected);
  EXPECT_EQ(events.emitted, Strings{"dock-expanded"});
  // The icon's rectangle outlives the expand, so the next collapse can return the icon to its
  // spot.
  EXPECT_EQ(*dock.lock(), (DockState{DockRect{1000, 200, 56, 56}, std::nullopt, false, false}));
}

TEST(Expand, StopsAtTheFailingStepWithItsTextAndTheSavedGeometryIsGone) {
  // The restore rectangle leaves the state after the monitor reading and before the first window
  // step. A later failure does not put it back, so an expand tried again falls back to the default
  // geometry.
  const DockState taken{DockRect{1000, 200, 56, 56}, std::nullopt, false, false};
  struct Case {
    std::optional<std::size_t> failing_call;  // index into kExpandOperations
    std::string error;
    std::size_t operations_run;
    bool state_taken;
  };
  for (const Case& c : {
           Case{0, "无法获取屏幕信息: current_monitor failed", 1, false},
           Case{1, "无法恢复最小尺寸: set_min_size failed", 2, true},
           Case{2, "无法恢复窗口边框: set_decorated failed", 3, true},
           Case{3, "无法恢复窗口调整大小: set_resizable failed", 4, true},
           Case{4, "无法恢复窗口最大化: set_maximizable failed", 5, true},
           Case{5, "无法保留任务栏图标: set_taskbar_visible failed", 6, true},
           Case{6, "无法展开窗口: set_size failed", 7, true},
           Case{7, "无法定位窗口: set_outer_position failed", 8, true},
           Case{8, "无法显示窗口: show failed", 9, true},
           Case{9, "无法聚焦窗口: focus failed", 10, true},
           Case{std::nullopt, "", 10, true},
       }) {
    // No operation occurs twice in this list, so its name alone identifies the case.
    const std::string name = c.failing_call ? kExpandOperations[*c.failing_call] : "no failure";
    FakeWindow window = icon_window();
    window.failing_call = c.failing_call;
    RecordingEvents events;
    SharedDockState dock(kCollapsed);

    auto result = expand(window, events, dock);
    EXPECT_EQ(result ? "" : result.error(), c.error) << name;
    EXPECT_EQ(window.operations, first(kExpandOperations, c.operations_run)) << name;
    EXPECT_EQ(*dock.lock(), c.state_taken ? taken : kCollapsed) << name;
    EXPECT_EQ(events.emitted, c.error.empty() ? Strings{"dock-expanded"} : Strings{}) << name;
  }
}

TEST(Expand, RefusesWithoutAMonitorOrWithAPoisonedLockAndChangesNothing) {
  struct Case {
    const char* name;
    bool no_monitor;
    std::string error;
  };
  for (const Case& c : {Case{"no monitor", true, "没有可用屏幕"}, Case{"poisoned lock", false, "无法锁定吸附状态"}}) {
    FakeWindow window = icon_window();
    if (c.no_monitor) window.monitor.reset();
    RecordingEvents events;
    SharedDockState dock(kCollapsed);
    if (!c.no_monitor) testing::poison(dock);

    auto result = expand(window, events, dock);
    EXPECT_EQ(result ? "" : result.error(), c.error) << c.name;
    // Both refusals come after one operation, because the lock is taken right after the monitor
    // reading and before any window step.
    EXPECT_EQ(window.operations, Strings{"current_monitor"}) << c.name;
    EXPECT_EQ(*dock.lock(), kCollapsed) << c.name;
    EXPECT_TRUE(events.emitted.empty()) << c.name;
  }
}

TEST(Expand, WithoutSavedGeometryUsesTheDefaultNearTheRightEdge) {
  // A second expand in a row, or an expand of the window that never collapsed.
  FakeWindow window = icon_window();
  RecordingEvents events;
  SharedDockState dock(kCollapsed);
  // This expand uses up the saved rectangle and leaves the next one nothing to restore.
  ASSERT_TRUE(expand(window, events, dock));
  ASSERT_TRUE(expand(window, events, dock));

  EXPECT_EQ(window.last_arguments("set_size"), (std::vector<double>{900, 620}));
  // On the 1920 × 1040 work area the default lies 20 pixels from the right edge and is centred
  // vertically: 1920 - 900 - 20 = 1000 and (1040 - 620) / 2 = 210.
  EXPECT_EQ(window.last_arguments("set_outer_position"), (std::vector<double>{1000, 210}));
  EXPECT_EQ(events.emitted, (Strings{"dock-expanded", "dock-expanded"}));
}

TEST(Expand, KeepsTheDecoratedWindowsWholeFrameInsideTheWorkArea) {
  // Saved low on the screen: with its title bar the window would reach past a bottom panel.
  FakeWindow window = icon_window();
  window.monitor = platform::Monitor{{0, 0, 3840, 2112}, 2.0};
  // The extents are in physical pixels. Divided by the scale of 2, the title bar takes 24 and the
  // bottom border 1, so the frame adds 25 to the height.
  window.frame = {2, 2, 48, 2};
  RecordingEvents events;
  SharedDockState dock(DockState{DockRect{1000, 200, 56, 56}, DockRect{1000, 800, 916, 659}, true, false});

  ASSERT_TRUE(expand(window, events, dock));
  EXPECT_EQ(window.last_arguments("set_size"), (std::vector<double>{916, 659}));
  // The position is that of the frame's outer corner, while the size excludes the frame. The work
  // area is 2112 / 2 = 1056 high, so the saved y of 800 is pulled up to 372.
  EXPECT_EQ(window.last_arguments("set_outer_position"), (std::vector<double>{1000, 1056 - 659 - 25}));
}

TEST(CollapseAndExpand, AnyNumberOfCyclesGivesBackTheExactGeometry) {
  FakeWindow window;
  window.monitor = platform::Monitor{{0, 0, 2560, 1392}, 1.5};
  // None of these four values gives a whole number when divided by 1.5 (1375 gives about 916.67),
  // so rounding to whole logical pixels on the way would show up as a changed geometry: 917 * 1.5
  // is 1375.5.
  window.position = {601, 299};
  window.window_size = {1375, 931};
  RecordingEvents events;
  // One state serves all the cycles: every expand empties the restore rectangle, so each collapse
  // has to save it afresh from the window.
  SharedDockState dock;

  for (int cycle = 1; cycle <= 3; ++cycle) {
    ASSERT_TRUE(collapse(window, events, dock)) << "cycle " << cycle;
    ASSERT_TRUE(expand(window, events, dock)) << "cycle " << cycle;
    // The fake's fields hold physical pixels, so this compares after a division and a
    // multiplication by the scale. The comparison tolerates a difference in the last bits only.
    EXPECT_DOUBLE_EQ(window.window_size.width, 1375) << "cycle " << cycle;
    EXPECT_DOUBLE_EQ(window.window_size.height, 931) << "cycle " << cycle;
    EXPECT_DOUBLE_EQ(window.position.x, 601) << "cycle " << cycle;
    EXPECT_DOUBLE_EQ(window.position.y, 299) << "cycle " << cycle;
  }
}

}  // namespace
}  // namespace quillet::docking
