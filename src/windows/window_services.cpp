#include "windows/window_services.hpp"

#include <string_view>

#include "json/json_writer.hpp"
#include "page/envelope.hpp"
#include "page/utf.hpp"
#include "windows/text.hpp"

namespace quillet::win32 {

namespace {

constexpr int kClipboardTries = 5;
constexpr DWORD kClipboardRetryMs = 20;

bool primary_button_down() {
  const int primary = ::GetSystemMetrics(SM_SWAPBUTTON) != 0 ? VK_RBUTTON : VK_LBUTTON;
  return (::GetAsyncKeyState(primary) & 0x8000) != 0;
}

std::string text_of(HANDLE data) {
  const auto* units = static_cast<const char16_t*>(::GlobalLock(data));
  if (units == nullptr) return {};
  std::u16string_view text(units, ::GlobalSize(data) / sizeof(char16_t));
  text = text.substr(0, text.find(u'\0'));
  std::string utf8 = page::utf8_from_utf16(text);
  ::GlobalUnlock(data);
  return utf8;
}

}  // namespace

void start_dragging(HWND window) {
  if (!primary_button_down()) return;
  POINT cursor{};
  ::GetCursorPos(&cursor);
  // The web view's own window holds the mouse; the move loop of the title bar takes over from
  // the press that is still down. Posted, so the page's call is answered before the loop runs.
  ::ReleaseCapture();
  ::PostMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
}

void toggle_maximize(HWND window) { ::ShowWindow(window, ::IsZoomed(window) ? SW_RESTORE : SW_MAXIMIZE); }

Result<std::string> read_clipboard_text(HWND owner) {
  bool opened = false;
  for (int attempt = 0; attempt < kClipboardTries && !opened; ++attempt) {
    if (attempt > 0) ::Sleep(kClipboardRetryMs);
    opened = ::OpenClipboard(owner) != FALSE;
  }
  if (!opened) return fail(last_error("the clipboard cannot be read: "));
  // The system offers every text (CF_TEXT, CF_OEMTEXT) as CF_UNICODETEXT too; a clipboard with
  // something but none of it (an image only) answers null, which the page reports.
  if (::CountClipboardFormats() > 0 && !::IsClipboardFormatAvailable(CF_UNICODETEXT)) {
    ::CloseClipboard();
    return std::string(json::null);
  }
  HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
  std::string text = data != nullptr ? text_of(data) : std::string();
  ::CloseClipboard();
  return json::quoted(text);
}

Result<std::string> serve_window(HWND window, std::string_view service) {
  if (service == "read-clipboard-text") return read_clipboard_text(window);
  if (service == "start-dragging") {
    start_dragging(window);
  } else if (service == "toggle-maximize") {
    toggle_maximize(window);
  } else {
    return fail(std::string(page::kNoWindowService));
  }
  return std::string(json::null);
}

}  // namespace quillet::win32
