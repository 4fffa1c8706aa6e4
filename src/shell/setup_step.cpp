/*
 * Orders two startup steps: when the taskbar button fails, `build_tray` is not called.
 */
#include "shell/setup_step.hpp"

namespace quillet::shell {

Status set_up(platform::Window* window, const std::function<Status()>& build_tray) {
  if (window != nullptr) {
    if (auto shown = window->set_taskbar_visible(true); !shown) return shown;
  }
  return build_tray();
}

}  // namespace quillet::shell
