#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

namespace quillet::win32::testing {

// Handles the calling thread's messages until `done` holds, or for at most `limit`; answers
// whether it held. The window manager answers a window's moves and resizes in its own time,
// so the tests wait for the state they expect instead of sleeping a fixed while.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10), bool* quit_seen = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT && quit_seen != nullptr) *quit_seen = true;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

inline RECT outer_rect(HWND hwnd) {
  RECT rect{};
  ::GetWindowRect(hwnd, &rect);
  return rect;
}

inline SIZE client_size(HWND hwnd) {
  RECT rect{};
  ::GetClientRect(hwnd, &rect);
  return {rect.right, rect.bottom};
}

inline bool same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline DWORD style_of(HWND hwnd) { return static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_STYLE)); }
inline DWORD ex_style_of(HWND hwnd) { return static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE)); }

}  // namespace quillet::win32::testing
