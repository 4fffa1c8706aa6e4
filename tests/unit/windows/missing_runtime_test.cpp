// The real quillet.exe with the real WebView2Loader.dll beside it, on a system without the
// WebView2 Runtime (Wine has none): the start-failure box says what the program needs and where
// to get it.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "process_support.hpp"
#include "window_support.hpp"
#include "windows/text.hpp"

namespace quillet::win32 {
namespace {

using namespace std::chrono_literals;

TEST(MissingRuntime, TheBoxNamesTheRuntimeAndWhereToGetItAndTheProgramEndsWith101) {
  const std::wstring program = testing::own_folder() + QUILLET_EXE_FROM_TESTS;
  const std::wstring loader = program.substr(0, program.find_last_of(L"\\/") + 1) + L"WebView2Loader.dll";
  ASSERT_NE(::GetFileAttributesW(loader.c_str()), INVALID_FILE_ATTRIBUTES) << "the real loader lies beside the program";
  testing::Child quillet(program);
  ASSERT_EQ(quillet.start_error(), "");

  HWND box = nullptr;
  ASSERT_TRUE(testing::pump_until(
      [&] {
        return (box = testing::dialog_of(quillet.id(), L"Quillet", L"Quillet needs the Microsoft Edge WebView2 Runtime")) !=
               nullptr;
      },
      60s))
      << "no box about the runtime; the program wrote: " << quillet.output();
  const std::string message = to_utf8(testing::static_texts(box)).value_or("not UTF-16");
  EXPECT_NE(message.find("Microsoft's WebView2 download page, https://developer.microsoft.com/microsoft-edge/webview2/"),
            std::string::npos)
      << message;

  ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  EXPECT_EQ(quillet.wait(30s), 101u);
}

}  // namespace
}  // namespace quillet::win32
