/*
 * Keeps an icon in the taskbar's notification area and passes clicks and pointer moves on it to a
 * handler. A hidden window ties this together: its procedure receives the icon's notifications,
 * the retry timer and the taskbar's announcement that it was created, and finds the object through
 * the window's user data. Everything runs in the message loop of the thread that called create().
 */
#include "windows/tray_icon.hpp"

#include <algorithm>
#include <utility>

#include "windows/text.hpp"
#include "windows/window_class.hpp"

namespace quillet::win32 {

namespace {

constexpr wchar_t kTrayWindowClass[] = L"QuilletTray";
constexpr UINT kIconId = 1;
constexpr UINT_PTR kRetryTimer = 1;

// Window and id together name the icon, so adding, changing and deleting must all start from these
// same fields.
NOTIFYICONDATAW icon_data(HWND hwnd) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = hwnd;
  data.uID = kIconId;
  return data;
}

}  // namespace

NotifyArea system_notify_area() {
  return [](DWORD message, NOTIFYICONDATAW& data) { return ::Shell_NotifyIconW(message, &data) != FALSE; };
}

// A double click with the left button arrives as down, up, double click, up, so the handler also
// gets two `click` events with the button `up`.
std::optional<platform::TrayEvent> tray_event_from(UINT notification) {
  using platform::ButtonState;
  using platform::MouseButton;
  using platform::TrayEventKind;
  switch (notification) {
    case WM_LBUTTONDOWN: return platform::TrayEvent{TrayEventKind::click, MouseButton::left, ButtonState::down};
    case WM_LBUTTONUP:
    case NIN_KEYSELECT: return platform::TrayEvent{TrayEventKind::click, MouseButton::left, ButtonState::up};
    case WM_RBUTTONDOWN: return platform::TrayEvent{TrayEventKind::click, MouseButton::right, ButtonState::down};
    case WM_RBUTTONUP: return platform::TrayEvent{TrayEventKind::click, MouseButton::right, ButtonState::up};
    case WM_MBUTTONDOWN: return platform::TrayEvent{TrayEventKind::click, MouseButton::middle, ButtonState::down};
    case WM_MBUTTONUP: return platform::TrayEvent{TrayEventKind::click, MouseButton::middle, ButtonState::up};
    case WM_LBUTTONDBLCLK: return platform::TrayEvent{TrayEventKind::double_click, MouseButton::left};
    case WM_RBUTTONDBLCLK: return platform::TrayEvent{TrayEventKind::double_click, MouseButton::right};
    case WM_MBUTTONDBLCLK: return platform::TrayEvent{TrayEventKind::double_click, MouseButton::middle};
    case WM_MOUSEMOVE: return platform::TrayEvent{.kind = TrayEventKind::pointer_move};
    default: return std::nullopt;
  }
}

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(std::string_view tooltip, platform::TrayHandler handler,
                                                   NotifyArea area) {
  if (auto registered = register_plain_class(kTrayWindowClass, &TrayIcon::procedure); !registered) {
    return fail(registered.error());
  }
  auto text = to_utf16(tooltip);
  if (!text) return fail(text.error());
  std::unique_ptr<TrayIcon> icon(new TrayIcon(std::move(handler), std::move(area)));
  icon->tooltip_ = std::move(*text);
  icon->icon_ = app_icon(small_icon_size(::GetDpiForSystem()));
  // Every program that registers this name gets the same number; 0 means failure, which
  // procedure() checks so that it does not take message 0 for it.
  icon->taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");
  // A hidden top-level window, not a message-only one: only top-level windows hear that the
  // taskbar was created anew.
  icon->hwnd_ = ::CreateWindowExW(0, kTrayWindowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
  // The destructor then finds a null window and has nothing to undo.
  if (icon->hwnd_ == nullptr) return fail(last_error());
  ::SetWindowLongPtrW(icon->hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(icon.get()));
  // A refused icon does not fail create(): the timer set here goes on trying.
  icon->add_with_retries();
  return icon;
}

// The icon goes while its window still exists. Clearing the user data first sends the messages of
// DestroyWindow to the default handling instead of to an object being destroyed.
TrayIcon::~TrayIcon() {
  if (hwnd_ == nullptr) return;
  ::KillTimer(hwnd_, kRetryTimer);
  if (shown_) {
    NOTIFYICONDATAW data = icon_data(hwnd_);
    area_(NIM_DELETE, data);
  }
  ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  ::DestroyWindow(hwnd_);
}

// Starts a fresh round, ending one still under way. With 10 attempts, the first is made at once
// and the timer makes up to 9 more, one second apart.
void TrayIcon::add_with_retries() {
  attempts_left_ = kAddAttempts;
  ::KillTimer(hwnd_, kRetryTimer);
  if (!add()) ::SetTimer(hwnd_, kRetryTimer, kRetryMilliseconds, nullptr);
}

bool TrayIcon::add() {
  --attempts_left_;
  NOTIFYICONDATAW data = icon_data(hwnd_);
  data.uFlags = NIF_MESSAGE | NIF_TIP | NIF_ICON | NIF_SHOWTIP;
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = icon_.get();
  // Cut to leave room for the NUL that the zeroed structure already holds: with the 128 characters
  // of szTip, a tooltip of 200 keeps its first 127.
  const std::size_t length = std::min(tooltip_.size(), std::size(data.szTip) - 1);
  std::copy_n(tooltip_.data(), length, data.szTip);
  // A busy taskbar may take an icon and still answer too late: then the icon is there, and
  // changing it succeeds.
  shown_ = area_(NIM_ADD, data) || area_(NIM_MODIFY, data);
  if (!shown_) return false;
  // Version 4 reports Enter and Space on the icon (NIN_KEYSELECT) and shows the tooltip only
  // when asked (NIF_SHOWTIP).
  data.uVersion = NOTIFYICON_VERSION_4;
  // The version belongs to the icon in the taskbar, so it is set after each successful add.
  area_(NIM_SETVERSION, data);
  return true;
}

void TrayIcon::on_notification(UINT event) {
  // The taskbar reports Enter on the icon twice; a second keyboard selection within the
  // double-click time is that echo.
  if (event == NIN_KEYSELECT) {
    const auto now = static_cast<DWORD>(::GetMessageTime());
    // The unsigned difference stays right when the message time wraps around. `key_selected_`
    // keeps the first selection from being measured against the initial 0.
    const bool echo = key_selected_ && now - last_key_select_ <= ::GetDoubleClickTime();
    key_selected_ = true;
    // Echoes move the time on too: with a limit of 500 ms, selections at 1000, 1400 and 1800 reach
    // the handler once.
    last_key_select_ = now;
    if (echo) return;
  }
  if (auto tray_event = tray_event_from(event); tray_event && handler_) handler_(*tray_event);
}

LRESULT CALLBACK TrayIcon::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* icon = reinterpret_cast<TrayIcon*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // No object yet while the window is being created, and none any more once the destructor has
  // cleared the address.
  if (icon == nullptr) return ::DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == kCallbackMessage) {
    icon->on_notification(LOWORD(lparam));
    return 0;
  }
  if (message == WM_TIMER && wparam == kRetryTimer) {
    // The timer repeats until it is killed, so both success and the last attempt must stop it.
    if (icon->add() || icon->attempts_left_ <= 0) ::KillTimer(hwnd, kRetryTimer);
    return 0;
  }
  // A restarted taskbar has forgotten every icon; one starting late at sign-in is ready now.
  if (message == icon->taskbar_created_ && icon->taskbar_created_ != 0) {
    icon->add_with_retries();
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace quillet::win32
