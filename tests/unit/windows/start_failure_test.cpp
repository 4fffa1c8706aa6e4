/*
 * Runs the real program as a child process and follows a failed start from its message box to its
 * exit status and error stream. The box has to be dismissed before the exit is awaited, since the
 * program stays until then.
 */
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

// Wine has no WebView2 runtime, so the program cannot start there: what a user without one
// meets on Windows.
TEST(StartFailure, ShowsTheErrorInAMessageBoxAndEndsWith101OnceDismissed) {
  testing::Child quillet(testing::own_folder() + QUILLET_EXE_FROM_TESTS);
  ASSERT_EQ(quillet.start_error(), "");

  HWND box = nullptr;
  // The condition also stores the handle, so `box` is set once the wait succeeds.
  ASSERT_TRUE(testing::pump_until([&] { return (box = testing::dialog_of(quillet.id(), L"Quillet")) != nullptr; }, 60s))
      << "no message box titled Quillet; the program wrote: " << quillet.output();
  // If conversion fails, the substitute text fails the prefix check below and shows up in its
  // message.
  const std::string message = to_utf8(testing::static_texts(box)).value_or("not UTF-16");
  EXPECT_TRUE(message.starts_with("error while running Quillet: ")) << message;
  EXPECT_GT(message.size(), std::string_view("error while running Quillet: ").size()) << "a reason follows";
  EXPECT_EQ(quillet.wait(500ms), std::nullopt) << "the program waits for the user";

  ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  EXPECT_EQ(quillet.wait(30s), 101u);
  EXPECT_EQ(quillet.output(), message + "\r\n") << "the same line on the error stream (a text stream)";
}

}  // namespace
}  // namespace quillet::win32
