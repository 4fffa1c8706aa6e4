#pragma once

#include "docking/dock_state.hpp"
#include "platform/event_sink.hpp"
#include "platform/window.hpp"

namespace quillet::docking {

// Turns the window back into the decorated, resizable window with a taskbar button, at the
// geometry the last collapse saved (or the default one), fitted into the work area of the
// monitor the icon is on. The saved geometry is used up even when a window step fails.
// On success the page hears "dock-expanded".
Status expand(platform::Window& window, platform::EventSink& events, SharedDockState& dock);

}  // namespace quillet::docking
