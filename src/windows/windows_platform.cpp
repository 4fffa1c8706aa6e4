#include "windows/windows_platform.hpp"

#include <utility>

#include "windows/system_paths.hpp"

namespace quillet::win32 {

namespace {

// The page follows every size change of the window before the program's own reaction runs.
platform::WindowEventHandlers with_page_fitting(platform::WindowEventHandlers handlers, PageHost& page) {
  handlers.size_changed = [&page, react = std::move(handlers.size_changed)] {
    page.fit_to_window();
    if (react) react();
  };
  return handlers;
}

}  // namespace

WindowsPlatform::WindowsPlatform(const AppConfig& config, std::unique_ptr<PageHost> page,
                                 platform::MessageHandler handle_message, platform::WindowEventHandlers handlers)
    : config_(config),
      page_(std::move(page)),
      handle_message_(std::move(handle_message)),
      window_(config.window, with_page_fitting(std::move(handlers), *page_)) {}

Status WindowsPlatform::create_window() {
  if (auto created = window_.create(); !created) return created;
  return page_->attach(window_.handle(), handle_message_);
}

Status WindowsPlatform::start_tray(platform::TrayHandler handler) {
  auto built = TrayIcon::create(config_.product_name, std::move(handler));
  if (!built) return fail(built.error());
  tray_ = std::move(*built);
  return {};
}

platform::DataDirQuery WindowsPlatform::data_dir() const {
  return [identifier = config_.identifier] { return app_data_dir(identifier); };
}

platform::ExecutablePath WindowsPlatform::executable_path() const { return running_executable; }

}  // namespace quillet::win32

namespace quillet::platform {

Result<std::unique_ptr<Platform>> make_platform(const AppConfig& config, MessageHandler handle_message,
                                                WindowEventHandlers handlers) {
  auto page = win32::make_page_host(config);
  if (!page) return fail(page.error());
  win32::become_dpi_aware();
  return std::make_unique<win32::WindowsPlatform>(config, std::move(*page), std::move(handle_message),
                                                  std::move(handlers));
}

}  // namespace quillet::platform
