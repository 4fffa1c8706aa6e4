#include "windows/start_failure.hpp"

#include <windows.h>

#include <cstdio>
#include <string>

#include "core/app_config.hpp"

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

}  // namespace

void report_start_failure(std::string_view error) {
  const std::string line = start_failure_text(error);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  ::MessageBoxW(nullptr, shown_text(line).c_str(), shown_text(kAppConfig.product_name).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace quillet::win32
