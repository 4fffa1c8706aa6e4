#pragma once

#include <functional>

#include "platform/window.hpp"

namespace quillet::shell {

// Runs once, right after the window and its view exist: the window gets its taskbar button
// (when there is a window) and the program its tray icon, built by `build_tray`. The first
// failure stops here and is returned; the program does not run without either.
Status set_up(platform::Window* window, const std::function<Status()>& build_tray);

}  // namespace quillet::shell
