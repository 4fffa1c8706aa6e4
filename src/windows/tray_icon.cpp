#include "windows/tray_icon.hpp"

#include <shellapi.h>

#include <algorithm>
#include <utility>

#include "windows/text.hpp"

namespace quillet::win32 {

namespace {

constexpr wchar_t kTrayWindowClass[] = L"QuilletTray";
constexpr UINT kIconId = 1;

Status register_class(WNDPROC procedure) {
  static const ATOM atom = [procedure] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = kTrayWindowClass;
    window_class.lpfnWndProc = procedure;
    return ::RegisterClassExW(&window_class);
  }();
  if (atom == 0) return fail(last_error());
  return {};
}

NOTIFYICONDATAW icon_data(HWND hwnd) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = hwnd;
  data.uID = kIconId;
  return data;
}

}  // namespace

std::optional<platform::TrayEvent> tray_event_from(UINT mouse_message) {
  using platform::ButtonState;
  using platform::MouseButton;
  using platform::TrayEventKind;
  switch (mouse_message) {
    case WM_LBUTTONDOWN: return platform::TrayEvent{TrayEventKind::click, MouseButton::left, ButtonState::down};
    case WM_LBUTTONUP: return platform::TrayEvent{TrayEventKind::click, MouseButton::left, ButtonState::up};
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

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(std::string_view tooltip, platform::TrayHandler handler) {
  if (auto registered = register_class(&TrayIcon::procedure); !registered) return fail(registered.error());
  auto text = to_utf16(tooltip);
  if (!text) return fail(text.error());
  std::unique_ptr<TrayIcon> icon(new TrayIcon(std::move(handler)));
  icon->tooltip_ = std::move(*text);
  icon->taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");
  // A hidden top-level window, not a message-only one: only top-level windows hear that the
  // taskbar was created anew.
  icon->hwnd_ = ::CreateWindowExW(0, kTrayWindowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
  if (icon->hwnd_ == nullptr) return fail(last_error());
  ::SetWindowLongPtrW(icon->hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(icon.get()));
  if (auto added = icon->add(); !added) return fail(added.error());
  return icon;
}

TrayIcon::~TrayIcon() {
  if (hwnd_ == nullptr) return;
  NOTIFYICONDATAW data = icon_data(hwnd_);
  ::Shell_NotifyIconW(NIM_DELETE, &data);
  ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  ::DestroyWindow(hwnd_);
}

Status TrayIcon::add() const {
  NOTIFYICONDATAW data = icon_data(hwnd_);
  data.uFlags = NIF_MESSAGE | NIF_TIP | NIF_ICON;
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
  const std::size_t length = std::min(tooltip_.size(), std::size(data.szTip) - 1);
  std::copy_n(tooltip_.data(), length, data.szTip);
  if (!::Shell_NotifyIconW(NIM_ADD, &data)) return fail("the notification area refused the icon");
  return {};
}

LRESULT CALLBACK TrayIcon::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* icon = reinterpret_cast<TrayIcon*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (icon != nullptr && message == kCallbackMessage) {
    if (auto event = tray_event_from(LOWORD(lparam)); event && icon->handler_) icon->handler_(*event);
    return 0;
  }
  // A restarted taskbar has forgotten every icon.
  if (icon != nullptr && message == icon->taskbar_created_ && icon->taskbar_created_ != 0) {
    (void)icon->add();
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace quillet::win32
