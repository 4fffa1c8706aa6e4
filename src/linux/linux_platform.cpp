#include <iostream>
#include <memory>
#include <optional>
#include <string>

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
    return find_window(config_.window.label) != nullptr ? &web_window_.window() : nullptr;
  }
  ~LinuxPlatform() override {
    if (tray_start_ != 0) g_source_remove(tray_start_);
  }

  // The icon is built once the event loop runs, after what the page's start needs of it: its
  // bus calls took a tenth of a second in which the starting web process waited on this
  // process. A tray that cannot be built ends run() with the reason.
  Status start_tray(platform::TrayHandler handler) override {
    tray_handler_ = std::move(handler);
    tray_start_ = g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer self) -> gboolean {
          static_cast<LinuxPlatform*>(self)->build_tray_now();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    return {};
  }
  Status run() override {
    web_window_.run();
    if (!tray_failure_.empty()) return fail(tray_failure_);
    return {};
  }
  [[nodiscard]] int ending_signal() const override { return web_window_.ending_signal(); }

  platform::Window& window() override { return web_window_.window(); }
  platform::EventSink& events() override { return web_window_.events(); }
  [[nodiscard]] const platform::Clock& clock() const override { return clock_; }
  [[nodiscard]] const platform::FileAccess& files() const override { return files_; }
  platform::AutostartStore& autostart_store() override { return autostart_store_; }
  [[nodiscard]] platform::DataDirQuery data_dir() const override {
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
  platform::TrayHandler tray_handler_;
  guint tray_start_ = 0;
  std::string tray_failure_;

  void build_tray_now() {
    tray_start_ = 0;
    auto built = build_tray(config_, std::move(tray_handler_));
    if (built) {
      tray_ = std::move(*built);
      return;
    }
    tray_failure_ = built.error();
    gtk_main_quit();
  }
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
