#pragma once

#include "docking/dock_state.hpp"
#include "platform/events.hpp"
#include "platform/window.hpp"

namespace quillet::shell {

enum class TrayEventKind { click, double_click, pointer_enter, pointer_move, pointer_leave };
enum class MouseButton { left, right, middle };
enum class ButtonState { down, up };

// One event of the tray icon, as the notification area reports it. Button and state mean
// something only for clicks.
struct TrayEvent {
  TrayEventKind kind = TrayEventKind::click;
  MouseButton button = MouseButton::left;
  ButtonState state = ButtonState::up;
};

// Brings the window back on a left click (the button going up): the floating icon asks the
// page to expand it, the expanded window is shown, restored and focused. Every other event
// does nothing; so does a click when there is no window (`window` null). Failures are dropped:
// a tray click has nowhere to report them.
void on_tray_event(const TrayEvent& event, platform::Window* window, docking::SharedDockState& dock,
                   platform::EventSink& events);

}  // namespace quillet::shell
