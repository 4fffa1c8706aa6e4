#pragma once

#include <functional>

namespace quillet::platform {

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

using TrayHandler = std::function<void(const TrayEvent&)>;

}  // namespace quillet::platform
