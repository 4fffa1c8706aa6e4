/*
 * Ties the Linux pieces into the one platform object the core talks to. Window, events, the main
 * loop and the ending signal are passed on to the web window; clock, files and autostart entry are
 * plain members lent out by reference. make_platform opens the display first and builds the object
 * only if that worked, so a missing display comes back as an error. The configuration is held by
 * reference and has to outlive the platform.
 */
#include <iostream>
#include <memory>
#include <optional>

#include "linux/autostart_entry.hpp"
#include "linux/posix_file.hpp"
#include "linux/system_clock.hpp"
#include "linux/tray.hpp"
#include "linux/web_window.hpp"
#include "linux/xdg_paths.hpp"
#include "platform/platform.hpp"

namespace quillet::gtk {

namespace {

// GTK 3 and WebKitGTK on X11, POSIX files, XDG folders and the XDG autostart entry.
class LinuxPlatform final : public platform::Platform {
 public:
  LinuxPlatform(const AppConfig& config, platform::MessageHandler handle_message,
                platform::WindowEventHandlers handlers)
      : config_(config), web_window_(config, std::move(handle_message), std::move(handlers)) {}

  Status create_window() override { return web_window_.create_window(); }
  platform::Window* live_window() override {
    // Looked up by label at each call, so the answer is nullptr whenever no window is found under
    // it, whereas window() gives its reference without checking.
    return find_window(config_.window.label) != nullptr ? &web_window_.window() : nullptr;
  }
  Status start_tray(platform::TrayHandler handler) override {
    auto built = build_tray(config_, std::move(handler));
    // On failure tray_ keeps what it held and the caller gets the error.
    if (!built) return fail(built.error());
    tray_ = std::move(*built);
    return {};
  }
  Status run() override {
    web_window_.run();
    // The loop reports no failure of its own; a signal that ended it is read through
    // ending_signal().
    return {};
  }
  [[nodiscard]] int ending_signal() const override { return web_window_.ending_signal(); }

  platform::Window& window() override { return web_window_.window(); }
  platform::EventSink& events() override { return web_window_.events(); }
  [[nodiscard]] const platform::Clock& clock() const override { return clock_; }
  [[nodiscard]] const platform::FileAccess& files() const override { return files_; }
  platform::AutostartStore& autostart_store() override { return autostart_store_; }
  [[nodiscard]] platform::DataDirQuery data_dir() const override {
    // The query carries its own identifier rather than `this`, and the folder is worked out anew
    // at each call.
    return [identifier = config_.identifier] { return xdg::app_data_dir(identifier); };
  }
  [[nodiscard]] platform::ExecutablePath executable_path() const override { return xdg::running_executable; }

 private:
  const AppConfig& config_;
  posix::SystemClock clock_;
  posix::PosixFileAccess files_;
  xdg::DesktopAutostartStore autostart_store_;
  WebWindow web_window_;
  // After the window, so the icon leaves the notification area before the window goes.
  std::unique_ptr<Tray> tray_;
};

}  // namespace

}  // namespace quillet::gtk

namespace quillet::platform {

Result<std::unique_ptr<Platform>> make_platform(const AppConfig& config, MessageHandler handle_message,
                                                WindowEventHandlers handlers) {
  if (auto display = gtk::open_display(); !display) return fail(display.error());
  return std::make_unique<gtk::LinuxPlatform>(config, std::move(handle_message), std::move(handlers));
}

// A terminal or the session's log shows the error stream on Linux.
void report_start_failure(std::string_view reason) { std::cerr << start_failure_text(reason) << '\n'; }

}  // namespace quillet::platform
