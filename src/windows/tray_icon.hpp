#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "platform/tray_event.hpp"
#include "windows/app_icon.hpp"

namespace quillet::win32 {

// The notification area's one call, Shell_NotifyIconW: true when it took the request.
using NotifyArea = std::function<bool(DWORD message, NOTIFYICONDATAW& data)>;
NotifyArea system_notify_area();

// The program's icon in the notification area, with a tooltip and no menu. Its every click
// (by mouse, or Enter or Space on it) goes to the handler; it leaves the notification area when
// destroyed.
//
// At sign-in the program may start before the taskbar is ready to take icons, so an icon the
// notification area refuses is asked for again a few times, and again whenever the taskbar is
// (re)created; the program keeps running meanwhile.
class TrayIcon {
 public:
  // The message the notification area sends to the icon's window, with the event in the low
  // word of lParam (version 4 of the notification protocol).
  static constexpr UINT kCallbackMessage = WM_APP + 1;
  static constexpr int kAddAttempts = 10;
  static constexpr UINT kRetryMilliseconds = 1000;

  // Fails only when the icon's window cannot be made.
  static Result<std::unique_ptr<TrayIcon>> create(std::string_view tooltip, platform::TrayHandler handler,
                                                  NotifyArea area = system_notify_area());
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;
  ~TrayIcon();

  // The hidden window that receives the icon's events.
  [[nodiscard]] HWND handle() const { return hwnd_; }
  // Whether the notification area holds the icon.
  [[nodiscard]] bool shown() const { return shown_; }

 private:
  TrayIcon(platform::TrayHandler handler, NotifyArea area) : handler_(std::move(handler)), area_(std::move(area)) {}

  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  // Puts the icon into the notification area; on refusal, tries again every second, up to
  // kAddAttempts times in all.
  void add_with_retries();
  bool add();
  void on_notification(UINT event);

  platform::TrayHandler handler_;
  NotifyArea area_;
  std::wstring tooltip_;
  OwnedIcon icon_;
  HWND hwnd_ = nullptr;
  UINT taskbar_created_ = 0;
  int attempts_left_ = 0;
  bool shown_ = false;
  DWORD last_key_select_ = 0;
  bool key_selected_ = false;
};

// What a notification of the icon means for the program; nothing for the notifications that
// are no click, double click or move. A keyboard selection (Enter or Space) is a left click.
std::optional<platform::TrayEvent> tray_event_from(UINT notification);

}  // namespace quillet::win32
