/*
 * Walks a WindowsPlatform through its life with a recording page in place of the real one: refused
 * window calls, creation, an event to the page, a tray, then close and run(). The order counts,
 * since window calls fail until create_window() has succeeded. A second test needs no window and
 * compares the data folder with the environment.
 */
#include "windows/windows_platform.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/app_config.hpp"
#include "window_support.hpp"
#include "windows/text.hpp"

namespace quillet::win32 {
namespace {

// Stands where the WebView2 shell will: records what the platform asks of the page.
class RecordingPage final : public PageHost {
 public:
  HWND attached_to = nullptr;
  int fits = 0;
  std::vector<std::string> emitted;

  Status attach(HWND window, platform::MessageHandler /*handle_message*/) override {
    attached_to = window;
    return {};
  }
  void fit_to_window() override { ++fits; }
  // Copies the text, as a view need not outlive the call that passed it.
  void emit(std::string_view event) override { emitted.emplace_back(event); }
};

TEST(WindowsPlatform, PutsThePageIntoItsWindowAndRunsUntilTheWindowCloses) {
  become_dpi_aware();
  auto page = std::make_unique<RecordingPage>();
  // Taken before the page is moved into the platform: afterwards `page` is null, but the object
  // keeps its address.
  RecordingPage& seen = *page;
  platform::WindowEventHandlers handlers;
  handlers.close_requested = [] { return true; };
  WindowsPlatform system(kAppConfig, std::move(page), [](std::string_view) { return Result<std::string>("null"); },
                         std::move(handlers));
  EXPECT_EQ(system.live_window(), nullptr);
  EXPECT_EQ(system.window().show(), Status(fail("the window does not exist")));

  ASSERT_EQ(system.create_window(), Status());
  ASSERT_NE(system.live_window(), nullptr);
  EXPECT_EQ(seen.attached_to, system.window_handle());
  EXPECT_GT(seen.fits, 0) << "the page follows the window's size";
  system.events().emit("dock-expanded");
  EXPECT_EQ(seen.emitted, std::vector<std::string>{"dock-expanded"});
  ASSERT_EQ(system.start_tray([](const platform::TrayEvent&) {}), Status());

  // Asked for before run(), which holds this thread until the window is gone.
  ASSERT_EQ(system.window().request_close(), Status());
  system.run();  // returns once the window has closed
  EXPECT_EQ(system.live_window(), nullptr);
}

TEST(WindowsPlatform, HistoryFolderIsRoamingAppDataJoinedWithTheIdentifier) {
  WindowsPlatform system(kAppConfig, std::make_unique<RecordingPage>(), {}, {});
  // data_dir() returns a callable; the second pair of parentheses looks the folder up.
  auto folder = system.data_dir()();
  ASSERT_TRUE(folder) << folder.error();
  // The folder the environment names for the same known folder, as a second witness.
  const wchar_t* app_data = _wgetenv(L"APPDATA");
  ASSERT_NE(app_data, nullptr);
  EXPECT_EQ(*folder, std::filesystem::path(app_data) / L"local.quillet.desktop");
}

}  // namespace
}  // namespace quillet::win32
