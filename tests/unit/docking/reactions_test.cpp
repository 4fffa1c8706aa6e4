/*
 * Checks how docking reacts to the window's own events. A minimized window is restored and then
 * collapsed or expanded, whichever the shared dock state calls for, and a move updates the icon's
 * remembered spot while collapsed. Both reactions use the same state and lock, and the move
 * reaction can run inside the other, because a reshape itself moves the window.
 */
#include "docking/reactions.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "docking/dock_printing.hpp"
#include "fakes/fake_window.hpp"
#include "fakes/poison.hpp"

namespace quillet::docking {
namespace {

using testing::FakeWindow;
using testing::RecordingEvents;
using Strings = std::vector<std::string>;

// An expanded window that has been collapsed before: the icon's spot is remembered and there is
// nothing to restore.
const DockState kExpanded{DockRect{1000, 200, 56, 56}, std::nullopt, false, false};
const DockState kCollapsed{DockRect{1000, 200, 56, 56}, DockRect{1000, 200, 916, 659}, true, false};

TEST(ReactionToMinimizing, TurnsAMinimizedWindowIntoTheOtherShape) {
  struct Case {
    const char* name;
    bool minimized;
    std::string failing;  // an operation that fails, or ""
    // Counted from the minimized query at 0, so 1 is the restore that follows it. Failing by name
    // would hit every call of that operation, while the index leaves the steps of collapse
    // working.
    std::optional<std::size_t> failing_call;
    DockState before;
    bool poisoned;
    Strings emitted;
    std::optional<bool> decorated;  // what the reaction left the decorations at, if it touched them
  };
  // Only a failed collapse is reported; a failed expand emits nothing. With a poisoned lock the
  // reaction chooses collapse even though the state says collapsed, and collapse then refuses at
  // the same lock before its first window step, which leaves the decorations untouched.
  for (const Case& c : {
           Case{"not minimized: nothing", false, "", std::nullopt, kExpanded, false, {}, std::nullopt},
           Case{"query fails: nothing", true, "is_minimized", std::nullopt, kExpanded, false, {}, std::nullopt},
           Case{"expanded window minimized: floats", true, "", std::nullopt, kExpanded, false, {"dock-collapsed"},
                false},
           Case{"refused restore is not reported", true, "", 1, kExpanded, false, {"dock-collapsed"}, false},
           Case{"collapse fails: reported without its text", true, "set_size", std::nullopt, kExpanded, false,
                {"dock-collapse-failed"}, false},
           Case{"icon minimized: expands", true, "", std::nullopt, kCollapsed, false, {"dock-expanded"}, true},
           Case{"expand fails: not reported", true, "focus", std::nullopt, kCollapsed, false, {}, true},
           Case{"poisoned lock counts as expanded", true, "", std::nullopt, kCollapsed, true,
                {"dock-collapse-failed"}, std::nullopt},
       }) {
    FakeWindow window;
    window.minimized = c.minimized;
    if (!c.failing.empty()) window.failing = {c.failing};
    window.failing_call = c.failing_call;
    RecordingEvents events;
    SharedDockState dock(c.before);
    if (c.poisoned) testing::poison(dock);

    react_to_size_change(window, events, dock);
    EXPECT_EQ(events.emitted, c.emitted) << c.name;
    const std::vector<double> decorated = window.last_arguments("set_decorated");
    // An empty list means set_decorated was not called, 0 that a collapse reached it and 1 that an
    // expand did.
    EXPECT_EQ(decorated, c.decorated ? std::vector<double>{*c.decorated ? 1.0 : 0.0} : std::vector<double>{})
        << c.name;
    // Once the query has answered yes, the window must not stay minimized, even if the reshape
    // fails or is refused.
    const bool reacted = c.minimized && c.failing != "is_minimized";
    EXPECT_EQ(window.minimized, c.minimized && !reacted) << c.name;
  }
}

TEST(ReactionToMinimizing, MovesDuringTheReshapeAreRememberedOnlyForTheIcon) {
  // The window reports each move at once, while the reshape is still running, and ends up
  // where its window manager put it; the move reaction then takes the lock itself.
  struct Case {
    const char* name;
    DockState before;
    Strings emitted;
    DockRect float_rect;
  };
  // Collapse marks the state collapsed before it moves the window, so the move reaction records
  // where the window ended. Expand clears the mark before its move, so the icon keeps its old
  // spot.
  for (const Case& c : {
           Case{"collapse: where its own move ended is the icon's spot", kExpanded, {"dock-collapsed"},
                {1250, 350, 56, 56}},
           Case{"expand: its moves are not", {DockRect{1000, 200, 56, 56}, DockRect{300, 400, 916, 659}, true, false},
                {"dock-expanded"}, {1000, 200, 56, 56}},
       }) {
    FakeWindow window;
    window.minimized = true;
    window.position = {1200, 300};
    SharedDockState dock(c.before);
    // Runs while collapse or expand is still in progress. The reshape must have released the lock
    // before it moves the window, or react_to_move could not take it here.
    window.after_move = [&] {
      window.position = {1250, 350};
      react_to_move(window, dock);
    };
    RecordingEvents events;

    react_to_size_change(window, events, dock);
    EXPECT_EQ(events.emitted, c.emitted) << c.name;
    EXPECT_EQ(dock.lock()->float_rect, c.float_rect) << c.name;
  }
}

TEST(MoveReaction, RemembersTheIconsSpotUnclampedOnlyWhileCollapsed) {
  const DockRect before{10, 10, 56, 56};
  struct Case {
    const char* name;
    bool collapsed;
    bool poisoned;
    bool no_monitor;
    std::string failing;
    std::optional<DockRect> float_rect;
  };
  // The first case gives -3000 / 1.5 = -2000 and -30 / 1.5 = -20. The spot is stored even though
  // it is off screen, as the next collapse pulls it inside.
  for (const Case& c : {
           Case{"collapsed: position over the monitor's scale", true, false, false, "",
                DockRect{-3000 / 1.5, -20, 56, 56}},
           Case{"expanded: nothing", false, false, false, "", before},
           Case{"poisoned lock: nothing", true, true, false, "", before},
           Case{"no monitor: nothing", true, false, true, "", before},
           Case{"monitor query fails: nothing", true, false, false, "current_monitor", before},
           Case{"position read fails: nothing", true, false, false, "outer_position", before},
       }) {
    FakeWindow window;
    window.monitor = platform::Monitor{{0, 0, 2560, 1392}, 1.5};
    window.position = {-3000, -30};
    if (c.no_monitor) window.monitor.reset();
    if (!c.failing.empty()) window.failing = {c.failing};
    // The starting rectangle differs from the converted position, so finding it unchanged proves
    // that nothing was written.
    SharedDockState dock(DockState{before, std::nullopt, c.collapsed, false});
    if (c.poisoned) testing::poison(dock);

    react_to_move(window, dock);
    EXPECT_EQ(dock.lock()->float_rect, c.float_rect) << c.name;
  }
}

}  // namespace
}  // namespace quillet::docking
