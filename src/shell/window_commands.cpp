/*
 * Carries a confirmed quit through the shared dock state: close_app sets allow_close before
 * posting the request, and on_close_requested reads it when the request arrives.
 */
#include "shell/window_commands.hpp"

#include "core/events.hpp"

namespace quillet::shell {

Status set_pinned(platform::Window& window, bool pinned) {
  if (auto ok = window.set_always_on_top(pinned); !ok) return fail("无法设置置顶: " + ok.error());
  return {};
}

Status close_app(platform::Window& window, docking::SharedDockState& dock) {
  {
    auto state = dock.lock();
    if (state.poisoned()) return fail("无法锁定关闭状态");
    state->allow_close = true;
  }
  // Called after the lock is released, since on_close_requested takes the same lock.
  if (auto ok = window.request_close(); !ok) return fail("无法关闭窗口: " + ok.error());
  return {};
}

bool on_close_requested(docking::SharedDockState& dock, platform::EventSink& events) {
  bool allow_close = false;
  {
    auto state = dock.lock();
    // A poisoned state counts as not allowed, so the page is asked.
    allow_close = !state.poisoned() && state->allow_close;
  }
  if (allow_close) return true;
  events.emit(events::kCloseChoiceRequested);
  return false;
}

}  // namespace quillet::shell
