// Writes what the program finds as its own executable path to its standard output, in UTF-8,
// so a test can run it from a folder of its choosing.
#include <windows.h>

#include <string>

#include "windows/system_paths.hpp"

int main() {
  auto path = quillet::win32::running_executable();
  const std::string text = path ? *path : "error: " + path.error();
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  return path ? 0 : 1;
}
