#include "windows/native_window.hpp"

#include <shellscalingapi.h>

#include <cmath>
#include <string_view>
#include <utility>

#include "windows/app_icon.hpp"
#include "windows/text.hpp"

namespace quillet::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"Quillet";
// Posted by the console control handler, which runs on a thread of its own.
constexpr UINT kEndRequested = WM_APP + 1;
// How long a console's close waits for the window to go; the program's own quit is bounded
// within it.
constexpr DWORD kConsoleEndWaitMs = 3000;
constexpr double kBaseDpi = USER_DEFAULT_SCREEN_DPI;
// The corner radius of the floating icon's tile, as the page draws it (logical pixels).
constexpr double kIconCornerRadius = 14;

// The style bits this window manages; the rest (visible, minimized, maximized) are the
// system's and stay as they are.
constexpr DWORD kManagedStyles =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Halves away from zero, as the docking rules expect of every logical-to-physical step.
int physical(double logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

Status register_class(WNDPROC procedure) {
  static const ATOM atom = [procedure] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // For the class, at the system's DPI; each window sets its own for its monitor.
    window_class.hIcon = app_icon(large_icon_size(::GetDpiForSystem())).release();
    window_class.hIconSm = app_icon(small_icon_size(::GetDpiForSystem())).release();
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = kWindowClass;
    window_class.lpfnWndProc = procedure;
    return ::RegisterClassExW(&window_class);
  }();
  if (atom == 0) return fail(last_error());
  return {};
}

}  // namespace

void become_dpi_aware() { ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2); }

void run_message_loop() {
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

void run_messages_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const ULONGLONG until = ::GetTickCount64() + static_cast<ULONGLONG>(limit.count());
  while (!done()) {
    const ULONGLONG now = ::GetTickCount64();
    if (now >= until) return;
    ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(until - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
}

namespace {

// This process's window, found without any state of ours: the handler runs on a thread of its own.
HWND own_window() {
  HWND found = nullptr;
  ::EnumWindows(
      [](HWND hwnd, LPARAM out) -> BOOL {
        DWORD process = 0;
        ::GetWindowThreadProcessId(hwnd, &process);
        wchar_t name[16]{};
        if (process != ::GetCurrentProcessId() || ::GetClassNameW(hwnd, name, 16) == 0 ||
            std::wstring_view(name) != kWindowClass) {
          return TRUE;
        }
        *reinterpret_cast<HWND*>(out) = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace

BOOL WINAPI on_console_control(DWORD kind) {
  const HWND window = own_window();
  if (window == nullptr || !::PostMessageW(window, kEndRequested, 0, 0)) return FALSE;
  // Ctrl+C and Ctrl+Break leave the process to end itself; the others end it on return.
  if (kind != CTRL_C_EVENT && kind != CTRL_BREAK_EVENT) {
    for (DWORD waited = 0; ::IsWindow(window) && waited < kConsoleEndWaitMs; waited += 20) ::Sleep(20);
  }
  return TRUE;
}

NativeWindow::NativeWindow(const WindowConfig& config, platform::WindowEventHandlers handlers,
                           std::function<void()> focus_gained, std::function<void()> end_requested,
                           std::function<void()> destroying)
    : config_(config),
      handlers_(std::move(handlers)),
      focus_gained_(std::move(focus_gained)),
      end_requested_(std::move(end_requested)),
      destroying_(std::move(destroying)),
      min_size_{static_cast<double>(config.min_width), static_cast<double>(config.min_height)},
      decorated_(config.decorated) {}

Status NativeWindow::create() {
  if (auto registered = register_class(&NativeWindow::procedure); !registered) return registered;
  auto title = to_utf16(config_.title);
  if (!title) return fail(title.error());
  const DWORD ex_style = WS_EX_APPWINDOW | (config_.always_on_top ? WS_EX_TOPMOST : 0);
  // The window procedure learns its object from the creation parameter (see procedure), so
  // the messages sent during creation already reach it.
  if (::CreateWindowExW(ex_style, kWindowClass, title->c_str(), style(), CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, nullptr, nullptr, ::GetModuleHandleW(nullptr), this) == nullptr) {
    return fail(last_error());
  }
  // Sized once it exists: only then is its DPI known.
  const platform::Size size{static_cast<double>(config_.width), static_cast<double>(config_.height)};
  if (auto sized = set_size(size); !sized) return sized;
  apply_icons();
  ::ShowWindow(hwnd_, SW_SHOWNORMAL);
  ::SetForegroundWindow(hwnd_);
  return {};
}

NativeWindow::~NativeWindow() {
  if (hwnd_ != nullptr) {
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    ::DestroyWindow(hwnd_);
  }
}

LRESULT CALLBACK NativeWindow::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* window = static_cast<NativeWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    window->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<NativeWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (window == nullptr) return ::DefWindowProcW(hwnd, message, wparam, lparam);
  return window->on_message(message, wparam, lparam);
}

LRESULT NativeWindow::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND hwnd = hwnd_;
  switch (message) {
    case WM_GETMINMAXINFO: {
      const SIZE least = outer_size_for({physical(min_size_.width, scale()), physical(min_size_.height, scale())});
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize = {least.cx, least.cy};
      return 0;
    }
    case WM_SIZE:
      if (!decorated_) apply_rounded_corners();
      if (handlers_.size_changed) handlers_.size_changed();
      return 0;
    case WM_MOVE:
      if (handlers_.moved) handlers_.moved();
      return 0;
    case WM_SETFOCUS:
      if (focus_gained_) focus_gained_();
      return 0;
    case WM_CLOSE:
      if (!handlers_.close_requested || handlers_.close_requested()) ::DestroyWindow(hwnd);
      return 0;
    case WM_QUERYENDSESSION:
      // Windows may end the web view's processes as soon as this is answered: the page stores
      // what it holds first.
      if (end_requested_) end_requested_();
      return TRUE;
    case WM_ENDSESSION:
      if (wparam != FALSE && end_requested_) end_requested_();
      return 0;
    case kEndRequested:
      if (end_requested_) end_requested_();
      return 0;
    case WM_DPICHANGED: {
      // Moved onto a monitor of another density: take the size the system proposes for it,
      // so the window keeps its logical size.
      const auto* proposed = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(hwnd, nullptr, proposed->left, proposed->top, proposed->right - proposed->left,
                     proposed->bottom - proposed->top, SWP_NOZORDER | SWP_NOACTIVATE);
      apply_icons();
      if (!decorated_) apply_rounded_corners();
      return 0;
    }
    case WM_DESTROY:
      if (destroying_) destroying_();
      ::PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      hwnd_ = nullptr;
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

void NativeWindow::destroy() {
  if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
}

Status NativeWindow::require_window() const {
  if (hwnd_ == nullptr || !::IsWindow(hwnd_)) return fail("the window does not exist");
  return {};
}

double NativeWindow::scale() const {
  const UINT dpi = hwnd_ != nullptr ? ::GetDpiForWindow(hwnd_) : 0;
  return dpi != 0 ? dpi / kBaseDpi : 1.0;
}

DWORD NativeWindow::style() const {
  if (!decorated_) return WS_POPUP | WS_MINIMIZEBOX | (maximizable_ ? WS_MAXIMIZEBOX : 0);
  return WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | (resizable_ ? WS_THICKFRAME : 0) |
         (maximizable_ ? WS_MAXIMIZEBOX : 0);
}

DWORD NativeWindow::ex_style() const { return static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)); }

SIZE NativeWindow::outer_size_for(SIZE client) const {
  RECT frame{0, 0, client.cx, client.cy};
  const UINT dpi = ::GetDpiForWindow(hwnd_);
  ::AdjustWindowRectExForDpi(&frame, style(), FALSE, ex_style(), dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

Status NativeWindow::apply_style() {
  if (auto ok = require_window(); !ok) return ok;
  const auto current = static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_STYLE));
  ::SetLastError(ERROR_SUCCESS);
  if (::SetWindowLongPtrW(hwnd_, GWL_STYLE, (current & ~kManagedStyles) | style()) == 0 &&
      ::GetLastError() != ERROR_SUCCESS) {
    return fail(last_error());
  }
  // The frame is drawn anew only when told so.
  if (!::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                      SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
    return fail(last_error());
  }
  return {};
}

Result<std::optional<platform::Monitor>> NativeWindow::current_monitor() {
  if (auto ok = require_window(); !ok) return fail(ok.error());
  HMONITOR monitor = ::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST);
  if (monitor == nullptr) return std::optional<platform::Monitor>{};
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!::GetMonitorInfoW(monitor, &info)) return fail(last_error());
  UINT dpi_x = 0;
  UINT dpi_y = 0;
  const bool known = SUCCEEDED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) && dpi_x != 0;
  const RECT& work = info.rcWork;
  return platform::Monitor{
      {static_cast<double>(work.left), static_cast<double>(work.top), static_cast<double>(work.right - work.left),
       static_cast<double>(work.bottom - work.top)},
      known ? dpi_x / kBaseDpi : 1.0};
}

Result<platform::Point> NativeWindow::outer_position() {
  if (auto ok = require_window(); !ok) return fail(ok.error());
  RECT frame{};
  if (!::GetWindowRect(hwnd_, &frame)) return fail(last_error());
  return platform::Point{static_cast<double>(frame.left), static_cast<double>(frame.top)};
}

Result<platform::Size> NativeWindow::size() {
  if (auto ok = require_window(); !ok) return fail(ok.error());
  RECT client{};
  if (!::GetClientRect(hwnd_, &client)) return fail(last_error());
  return platform::Size{static_cast<double>(client.right), static_cast<double>(client.bottom)};
}

Result<bool> NativeWindow::is_minimized() {
  if (auto ok = require_window(); !ok) return fail(ok.error());
  return ::IsIconic(hwnd_) != FALSE;
}

platform::FrameExtents NativeWindow::decorated_frame() {
  // Measured while the frame is there; the icon answers the frame it had last.
  RECT outer{};
  RECT client{};
  POINT origin{0, 0};
  if (hwnd_ != nullptr && decorated_ && !::IsIconic(hwnd_) && ::GetWindowRect(hwnd_, &outer) &&
      ::GetClientRect(hwnd_, &client) && ::ClientToScreen(hwnd_, &origin)) {
    last_frame_ = {static_cast<double>(origin.x - outer.left),
                   static_cast<double>(outer.right - (origin.x + client.right)),
                   static_cast<double>(origin.y - outer.top),
                   static_cast<double>(outer.bottom - (origin.y + client.bottom))};
  }
  return last_frame_;
}

Status NativeWindow::set_min_size(platform::Size logical) {
  if (auto ok = require_window(); !ok) return ok;
  // Takes effect at the next size change the system checks against it (WM_GETMINMAXINFO).
  min_size_ = logical;
  return {};
}

Status NativeWindow::set_decorated(bool decorated) {
  decorated_ = decorated;
  // The frame needs the whole rectangle; the icon gets its corners again at its next size.
  if (decorated && hwnd_ != nullptr) ::SetWindowRgn(hwnd_, nullptr, TRUE);
  return apply_style();
}

void NativeWindow::apply_rounded_corners() {
  RECT outer{};
  if (!::GetWindowRect(hwnd_, &outer)) return;
  const int diameter = physical(2 * kIconCornerRadius, scale());
  // The region's right and bottom edges are exclusive; the system owns it once set.
  HRGN region = ::CreateRoundRectRgn(0, 0, outer.right - outer.left + 1, outer.bottom - outer.top + 1, diameter,
                                     diameter);
  if (region != nullptr && !::SetWindowRgn(hwnd_, region, TRUE)) ::DeleteObject(region);
}

void NativeWindow::apply_icons() {
  const UINT dpi = ::GetDpiForWindow(hwnd_);
  OwnedIcon small = app_icon(small_icon_size(dpi));
  OwnedIcon big = app_icon(large_icon_size(dpi));
  ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
  ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
  // The window no longer shows the old ones once the new ones are set.
  small_icon_ = std::move(small);
  big_icon_ = std::move(big);
}

Status NativeWindow::set_resizable(bool resizable) {
  resizable_ = resizable;
  return apply_style();
}

Status NativeWindow::set_maximizable(bool maximizable) {
  maximizable_ = maximizable;
  return apply_style();
}

Status NativeWindow::set_taskbar_visible(bool visible) {
  if (auto ok = require_window(); !ok) return ok;
  // A tool window has no taskbar button. The taskbar looks at the style only when a window
  // is shown, so a visible window is hidden and shown again around the change.
  const LONG_PTR wanted = visible ? (ex_style() & ~WS_EX_TOOLWINDOW) | WS_EX_APPWINDOW
                                  : (ex_style() & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW;
  if (wanted == static_cast<LONG_PTR>(ex_style())) return {};
  const bool shown = ::IsWindowVisible(hwnd_) != FALSE;
  if (shown) ::ShowWindow(hwnd_, SW_HIDE);
  ::SetLastError(ERROR_SUCCESS);
  const bool changed = ::SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, wanted) != 0 || ::GetLastError() == ERROR_SUCCESS;
  const std::string reason = changed ? std::string() : last_error();
  if (shown) ::ShowWindow(hwnd_, SW_SHOWNA);
  if (!changed) return fail(reason);
  return {};
}

Status NativeWindow::unminimize() {
  if (auto ok = require_window(); !ok) return ok;
  if (::IsIconic(hwnd_)) ::ShowWindow(hwnd_, SW_RESTORE);
  return {};
}

Status NativeWindow::show() {
  if (auto ok = require_window(); !ok) return ok;
  // The answer is whether the window was visible before, not success.
  ::ShowWindow(hwnd_, SW_SHOW);
  return {};
}

Status NativeWindow::set_size(platform::Size logical) {
  if (auto ok = require_window(); !ok) return ok;
  const SIZE outer = outer_size_for({physical(logical.width, scale()), physical(logical.height, scale())});
  if (!::SetWindowPos(hwnd_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)) {
    return fail(last_error());
  }
  return {};
}

Status NativeWindow::set_outer_position(platform::Point logical) {
  if (auto ok = require_window(); !ok) return ok;
  if (!::SetWindowPos(hwnd_, nullptr, physical(logical.x, scale()), physical(logical.y, scale()), 0, 0,
                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
    return fail(last_error());
  }
  return {};
}

Status NativeWindow::focus() {
  if (auto ok = require_window(); !ok) return ok;
  // The system may refuse the foreground to a program the user is not working with, and
  // flashes its taskbar button instead; that is the system's rule, not a failure.
  ::SetForegroundWindow(hwnd_);
  ::SetFocus(hwnd_);
  return {};
}

Status NativeWindow::set_always_on_top(bool on_top) {
  if (auto ok = require_window(); !ok) return ok;
  if (!::SetWindowPos(hwnd_, on_top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                      SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)) {
    return fail(last_error());
  }
  return {};
}

Status NativeWindow::request_close() {
  if (auto ok = require_window(); !ok) return ok;
  if (!::PostMessageW(hwnd_, WM_CLOSE, 0, 0)) return fail(last_error());
  return {};
}

}  // namespace quillet::win32
