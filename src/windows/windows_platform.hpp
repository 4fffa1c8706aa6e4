#pragma once

#include <memory>

#include "core/app_config.hpp"
#include "platform/platform.hpp"
#include "windows/native_window.hpp"
#include "windows/page_host.hpp"
#include "windows/quit_request.hpp"
#include "windows/run_key_store.hpp"
#include "windows/system_clock.hpp"
#include "windows/tray_icon.hpp"
#include "windows/win32_file.hpp"

namespace quillet::win32 {

// The Win32 platform: the native window with the page host in it, the tray icon, the Run
// value, the RoamingAppData folder, the history file through the Win32 calls, the module's
// path and the system clock.
class WindowsPlatform final : public platform::Platform {
 public:
  WindowsPlatform(const AppConfig& config, std::unique_ptr<PageHost> page, platform::MessageHandler handle_message,
                  platform::WindowEventHandlers handlers);
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;
  ~WindowsPlatform() override;

  Status create_window() override;
  platform::Window* live_window() override { return window_.handle() != nullptr ? &window_ : nullptr; }
  Status start_tray(platform::TrayHandler handler) override;
  // Fails with the page's reason when the page could not be shown after all.
  Status run() override;

  platform::Window& window() override { return window_; }
  platform::EventSink& events() override { return *page_; }
  [[nodiscard]] const platform::Clock& clock() const override { return clock_; }
  platform::AutostartStore& autostart_store() override { return autostart_store_; }
  [[nodiscard]] platform::DataDirQuery data_dir() const override;
  [[nodiscard]] platform::ExecutablePath executable_path() const override;
  [[nodiscard]] const platform::FileAccess& files() const override { return files_; }

  // The window's own handle, for whoever needs to find it (tests, the page host).
  [[nodiscard]] HWND window_handle() const { return window_.handle(); }

 private:
  // A close request goes ahead as the page's state and the program's answer say (see
  // PageHost::close_step); it never closes the window itself, the quit does.
  platform::WindowEventHandlers with_quit(platform::WindowEventHandlers handlers);
  // The page does not respond: the user chooses to wait for it or to quit, in one box however
  // often this is asked.
  void ask_whether_to_quit();
  // The page cannot be shown: the user chooses to try again or to quit, in one box.
  void say_page_cannot_be_shown();
  // Ends the program once the page has stored what it holds (bounded).
  void quit();
  // The system ends the program: the quit, waited for here, since the system ends the process
  // once this returns.
  void end_now();

  const AppConfig& config_;
  std::unique_ptr<PageHost> page_;
  platform::MessageHandler handle_message_;
  SystemClock clock_;
  RunKeyStore autostart_store_;
  Win32FileAccess files_;
  NativeWindow window_;
  // The box asking about a page that does not respond, while it is up.
  HWND not_responding_ = nullptr;
  // The box saying the page cannot be shown, while it is up.
  HWND cannot_show_ = nullptr;
  // The installer's request to quit, heard while the window lives.
  std::unique_ptr<QuitRequestWindow> quit_request_;
  // After the window, so the icon leaves the notification area before the window goes.
  std::unique_ptr<TrayIcon> tray_;
};

}  // namespace quillet::win32
