/*
 * Checks what a tray event does to the window and the page. Each row sets up a fake window, a dock
 * state and an event recorder, sends one event through on_tray_event() and compares the recorded
 * operations and emitted events. A left release either brings an expanded window forward or, when
 * it is collapsed, asks the page to expand; the other events in the table do nothing.
 */
#include "shell/tray_reaction.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_window.hpp"
#include "fakes/poison.hpp"

namespace quillet::shell {
namespace {

using platform::ButtonState;
using platform::MouseButton;
using platform::TrayEvent;
using platform::TrayEventKind;
using testing::FakeWindow;
using testing::RecordingEvents;
using Ops = std::vector<std::string>;

constexpr TrayEvent kLeftUp{TrayEventKind::click, MouseButton::left, ButtonState::up};

TEST(TrayReaction, OnlyALeftReleaseBringsTheWindowBack) {
  struct Case {
    const char* name;
    TrayEvent event;
    bool collapsed;
    bool poisoned;
    bool has_window;
    std::set<std::string> failing;
    Ops operations;
    Ops emitted;
  };
  // The order matters, as the recorded operations are compared as a sequence.
  const Ops bring_forward{"show", "unminimize", "focus"};
  const Ops ask_to_expand{"tray-expand-requested"};
  // The failing row still expects all three operations, so an error in one must not stop the next.
  // Without a window nothing is emitted either, although the dock is collapsed. Several ignored
  // events run with a collapsed dock, where a wrong reaction would show as an emitted event.
  const Case cases[] = {
      {"expanded window is shown, restored, focused", kLeftUp, false, false, true, {}, bring_forward, {}},
      {"floating icon asks the page", kLeftUp, true, false, true, {}, {}, ask_to_expand},
      {"poisoned lock counts as expanded", kLeftUp, true, true, true, {}, bring_forward, {}},
      {"each failure is dropped", kLeftUp, false, false, true, {"show", "unminimize", "focus"}, bring_forward, {}},
      {"no window", kLeftUp, true, false, false, {}, {}, {}},
      {"left press", {TrayEventKind::click, MouseButton::left, ButtonState::down}, true, false, true, {}, {}, {}},
      {"right release", {TrayEventKind::click, MouseButton::right, ButtonState::up}, true, false, true, {}, {}, {}},
      {"middle release", {TrayEventKind::click, MouseButton::middle, ButtonState::up}, false, false, true, {}, {}, {}},
      {"double click", {TrayEventKind::double_click, MouseButton::left, ButtonState::up}, true, false, true, {}, {}, {}},
      {"pointer enters", {TrayEventKind::pointer_enter}, false, false, true, {}, {}, {}},
      {"pointer moves", {TrayEventKind::pointer_move}, true, false, true, {}, {}, {}},
      {"pointer leaves", {TrayEventKind::pointer_leave}, false, false, true, {}, {}, {}},
  };
  for (const Case& c : cases) {
    FakeWindow window;
    window.failing = c.failing;
    docking::SharedDockState dock;
    // Written before the lock is poisoned, so the poisoned row holds true and shows that the value
    // is not used.
    dock.lock()->collapsed = c.collapsed;
    if (c.poisoned) testing::poison(dock);
    RecordingEvents events;

    on_tray_event(c.event, c.has_window ? &window : nullptr, dock, events);

    EXPECT_EQ(window.operations, c.operations) << c.name;
    EXPECT_EQ(events.emitted, c.emitted) << c.name;
    EXPECT_EQ(dock.lock()->collapsed, c.collapsed) << c.name << ": the page expands, not the tray";
  }
}

}  // namespace
}  // namespace quillet::shell
