#pragma once

#include "docking/dock_state.hpp"
#include "platform/event_sink.hpp"
#include "platform/window.hpp"

namespace quillet::docking {

// Turns the window into the 56 × 56 floating icon at its remembered spot (or where the
// window's corner is), pulled into the work area of the monitor the window is on now.
// The first collapse of a run saves the expanded geometry for the next expand. On success
// the page hears "dock-collapsed"; on failure the error text says which step failed, and
// what was done before it stays done.
Status collapse(platform::Window& window, platform::EventSink& events, SharedDockState& dock);

}  // namespace quillet::docking
