#pragma once

#include "docking/dock_state.hpp"
#include "platform/event_sink.hpp"
#include "platform/tray_event.hpp"
#include "platform/window.hpp"

namespace quillet::shell {

// Brings the window back on a left click (the button going up): the floating icon asks the
// page to expand it, the expanded window is shown, restored and focused. Every other event
// does nothing; so does a click when there is no window (`window` null). Failures are dropped:
// a tray click has nowhere to report them.
void on_tray_event(const platform::TrayEvent& event, platform::Window* window, docking::SharedDockState& dock,
                   platform::EventSink& events);

}  // namespace quillet::shell
