#pragma once

#include "docking/dock_state.hpp"
#include "platform/event_sink.hpp"
#include "platform/window.hpp"

namespace quillet::shell {

// Switches always-on-top. Fails with "无法设置置顶: " and the window's reason.
Status set_pinned(platform::Window& window, bool pinned);

// Allows the window to close and asks it to; the close happens after this answers.
Status close_app(platform::Window& window, docking::SharedDockState& dock);

// A close request: true lets it through (a quit was confirmed), false keeps the window open
// and asks the page what to do.
bool on_close_requested(docking::SharedDockState& dock, platform::EventSink& events);

}  // namespace quillet::shell
