#include "shell/tray_reaction.hpp"

#include "core/events.hpp"

namespace quillet::shell {

namespace {

bool is_left_release(const platform::TrayEvent& event) {
  using platform::ButtonState, platform::MouseButton, platform::TrayEventKind;
  return event.kind == TrayEventKind::click && event.button == MouseButton::left && event.state == ButtonState::up;
}

}  // namespace

void on_tray_event(const platform::TrayEvent& event, platform::Window* window, docking::SharedDockState& dock,
                   platform::EventSink& events) {
  if (!is_left_release(event) || window == nullptr) return;
  // The floating icon is expanded by the page, which knows its own collapsed look.
  if (docking::is_collapsed(dock)) {
    events.emit(events::kTrayExpandRequested);
    return;
  }
  // Each step is tried even when the one before failed.
  static_cast<void>(window->show());
  static_cast<void>(window->unminimize());
  static_cast<void>(window->focus());
}

}  // namespace quillet::shell
