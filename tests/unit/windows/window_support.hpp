#pragma once

#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// The texts of a window's static controls that have any (an icon's has none), its inner
// dialogs' included, one per line.
inline std::wstring static_texts(HWND window) {
  std::wstring texts;
  ::EnumChildWindows(
      window,
      [](HWND child, LPARAM out) {
        wchar_t kind[16] = {};
        ::GetClassNameW(child, kind, 16);
        std::wstring text(::GetWindowTextLengthW(child) + 1, L'\0');
        text.resize(::GetWindowTextW(child, text.data(), static_cast<int>(text.size())));
        auto& all = *reinterpret_cast<std::wstring*>(out);
        if (std::wstring_view(kind) == L"Static" && !text.empty()) all += (all.empty() ? L"" : L"\n") + text;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// A shown dialog (a message box, a wizard) of the process `process_id` titled `title`, whose
// texts hold `needle`; null while there is none.
inline HWND dialog_of(DWORD process_id, const wchar_t* title, std::wstring_view needle = {}) {
  for (HWND dialog = ::FindWindowExW(nullptr, nullptr, L"#32770", title); dialog != nullptr;
       dialog = ::FindWindowExW(nullptr, dialog, L"#32770", title)) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(dialog, &owner);
    if (owner == process_id && ::IsWindowVisible(dialog) && static_texts(dialog).find(needle) != std::wstring::npos) {
      return dialog;
    }
  }
  return nullptr;
}

// An icon's size and its colour pixels (32-bit, top row first), to compare icons by what they show.
struct IconPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  friend bool operator==(const IconPixels&, const IconPixels&) = default;
};

inline IconPixels pixels_of(HICON icon) {
  ICONINFO info{};
  if (icon == nullptr || !::GetIconInfo(icon, &info)) return {};
  IconPixels seen;
  BITMAP bitmap{};
  if (info.hbmColor != nullptr && ::GetObjectW(info.hbmColor, sizeof bitmap, &bitmap) != 0) {
    seen.width = bitmap.bmWidth;
    seen.height = bitmap.bmHeight;
    seen.pixels.resize(static_cast<std::size_t>(seen.width) * seen.height);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    format.bmiHeader.biWidth = seen.width;
    format.bmiHeader.biHeight = -seen.height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    const HDC screen = ::GetDC(nullptr);
    ::GetDIBits(screen, info.hbmColor, 0, seen.height, seen.pixels.data(), &format, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
  }
  if (info.hbmColor != nullptr) ::DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) ::DeleteObject(info.hbmMask);
  return seen;
}

// The system's generic application icon at `size`, which a program without an icon shows.
inline IconPixels generic_icon_pixels(int size) {
  auto* icon = static_cast<HICON>(::CopyImage(::LoadIconW(nullptr, IDI_APPLICATION), IMAGE_ICON, size, size, 0));
  IconPixels pixels = pixels_of(icon);
  ::DestroyIcon(icon);
  return pixels;
}

// The window's scale: its DPI over 96. The window tests run at 96 and at 144 dpi.
inline double scale_of(HWND hwnd) { return ::GetDpiForWindow(hwnd) / 96.0; }

// `logical` pixels as the window's physical ones, rounded as the window rounds them.
inline int physical(double logical, HWND hwnd) { return static_cast<int>(std::lround(logical * scale_of(hwnd))); }

}  // namespace quillet::win32::testing
