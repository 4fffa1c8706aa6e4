#include "windows/start_failure.hpp"

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "core/app_config.hpp"
#include "windows/quit_request.hpp"

namespace quillet::win32 {

namespace {

// A reason that is not valid UTF-8 is still worth showing: its broken bytes become U+FFFD.
std::wstring shown_text(std::string_view utf8) {
  const int length = static_cast<int>(utf8.size());
  std::wstring wide(static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0)),
                    L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

// Presses OK in this thread's message box, as the user would.
void dismiss_own_message_box() {
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM) -> BOOL {
        wchar_t kind[8]{};
        if (::GetClassNameW(window, kind, 8) == 0 || std::wstring_view(kind) != L"#32770") return TRUE;
        ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return FALSE;
      },
      0);
}

}  // namespace

void report_start_failure(std::string_view error) {
  const std::string line = start_failure_text(error);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  // The box keeps the program's files locked: an installer replacing them closes it. The
  // request is posted, so it arrives through the box's own message loop, once the box is up.
  // Without that window the box is still shown; the installer then says the program holds on.
  const auto quit_request = QuitRequestWindow::create(dismiss_own_message_box);
  ::MessageBoxW(nullptr, shown_text(line).c_str(), shown_text(kAppConfig.product_name).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace quillet::win32
