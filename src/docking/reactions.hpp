#pragma once

#include "docking/dock_state.hpp"
#include "platform/event_sink.hpp"
#include "platform/window.hpp"

namespace quillet::docking {

// For every size change of the window. A minimized window is never left minimized: the
// expanded window becomes the icon (the page hears "dock-collapse-failed" if that fails),
// and a minimized icon comes back as the expanded window. Anything else is ignored.
void react_to_size_change(platform::Window& window, platform::EventSink& events, SharedDockState& dock);

// For every move of the window: while it is the icon, remembers where the user put it, as
// it is (the next collapse pulls it back into the work area). Reports nothing.
void react_to_move(platform::Window& window, SharedDockState& dock);

}  // namespace quillet::docking
