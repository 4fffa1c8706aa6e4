#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "platform/tray_event.hpp"

namespace quillet::win32 {

// The program's icon in the notification area (Shell_NotifyIconW), with a tooltip and no
// menu. Its every mouse event goes to the handler; it leaves the notification area when
// destroyed, and comes back by itself when the taskbar is restarted.
class TrayIcon {
 public:
  // The message the notification area sends to the icon's window, with the mouse message in
  // the low word of lParam.
  static constexpr UINT kCallbackMessage = WM_APP + 1;

  static Result<std::unique_ptr<TrayIcon>> create(std::string_view tooltip, platform::TrayHandler handler);
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;
  ~TrayIcon();

  // The hidden window that receives the icon's events.
  [[nodiscard]] HWND handle() const { return hwnd_; }

 private:
  explicit TrayIcon(platform::TrayHandler handler) : handler_(std::move(handler)) {}

  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  [[nodiscard]] Status add() const;

  platform::TrayHandler handler_;
  std::wstring tooltip_;
  HWND hwnd_ = nullptr;
  UINT taskbar_created_ = 0;
};

// What a mouse message of the notification area means for the program; nothing for the
// messages that are no click, double click or move.
std::optional<platform::TrayEvent> tray_event_from(UINT mouse_message);

}  // namespace quillet::win32
