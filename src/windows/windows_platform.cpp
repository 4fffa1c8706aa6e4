/*
 * Joins the page host and the native window into one program life: the window's size, move and
 * focus events go to the page, and the page's state decides what a close request does. Close
 * requests, the installer's request, both boxes and the system's end of the program lead to the
 * same quit, which destroys the window once the page calls back. make_platform readies the thread
 * and builds the object, create_window makes the window and attaches the page, and run serves
 * messages until the loop ends.
 */
#include "windows/windows_platform.hpp"

#include <utility>

#include <objbase.h>

#include "windows/not_responding_dialog.hpp"
#include "windows/start_failure.hpp"
#include "windows/system_paths.hpp"
#include "windows/text.hpp"

namespace quillet::win32 {

namespace {

// The page follows every size change and move of the window before the program's own
// reaction runs.
platform::WindowEventHandlers with_page_following(platform::WindowEventHandlers handlers, PageHost& page) {
  // The program's reaction moves into the new handler that replaces it. `page` is held by
  // reference, so it must outlive the window that keeps these handlers.
  handlers.size_changed = [&page, react = std::move(handlers.size_changed)] {
    page.fit_to_window();
    if (react) react();
  };
  handlers.moved = [&page, react = std::move(handlers.moved)] {
    page.follow_window_move();
    if (react) react();
  };
  return handlers;
}

}  // namespace

// Members are built in declaration order, so page_ is filled before window_ takes `*page_` and the
// raw pointers; destruction runs in reverse, so the window goes before the page it points to.
WindowsPlatform::WindowsPlatform(const AppConfig& config, std::unique_ptr<PageHost> page,
                                 platform::MessageHandler handle_message, platform::WindowEventHandlers handlers)
    : config_(config),
      page_(std::move(page)),
      handle_message_(std::move(handle_message)),
      window_(
          config.window, with_page_following(with_quit(std::move(handlers)), *page_),
          [page = page_.get()] { page->take_focus(); }, [this] { end_now(); },
          [page = page_.get()] { page->close_view(); }) {}

platform::WindowEventHandlers WindowsPlatform::with_quit(platform::WindowEventHandlers handlers) {
  handlers.close_requested = [this, answer = std::move(handlers.close_requested)] {
    switch (page_->close_step()) {
      case page::CloseStep::ignore:
        break;
      case page::CloseStep::quit:
        quit();
        break;
      case page::CloseStep::ask_natively:
        ask_whether_to_quit();
        break;
      case page::CloseStep::ask_the_page:
        // Without a handler the close counts as agreed; a handler that answers false keeps the
        // program running.
        if (!answer || answer()) quit();
        break;
    }
    return false;
  };
  return handlers;
}

void WindowsPlatform::ask_whether_to_quit() {
  // The member is passed by address to the box below, so a call that arrives while the box is up
  // finds its handle and brings it forward instead of opening a second.
  if (not_responding_ != nullptr) {
    ::SetForegroundWindow(not_responding_);
    return;
  }
  if (win32::ask_whether_to_quit(window_.handle(), &not_responding_)) quit();
}

void WindowsPlatform::say_page_cannot_be_shown() {
  if (cannot_show_ != nullptr) {
    ::SetForegroundWindow(cannot_show_);
    return;
  }
  if (win32::ask_to_try_again_or_quit(window_.handle(), &cannot_show_)) {
    quit();
  } else {
    page_->try_again();
  }
}

void WindowsPlatform::quit() {
  // The window goes only in the page's callback, and the null handle that follows is what end_now
  // waits for.
  page_->quit([this] { window_.destroy(); });
}

void WindowsPlatform::end_now() {
  quit();
  // The quit is bounded itself; this bounds a window that would not go all the same.
  run_messages_until([this] { return window_.handle() == nullptr; }, 2 * page::kLastSaveWait);
}

WindowsPlatform::~WindowsPlatform() { ::SetConsoleCtrlHandler(&on_console_control, FALSE); }

Status WindowsPlatform::create_window() {
  if (auto created = window_.create(); !created) return created;
  ::SetConsoleCtrlHandler(&on_console_control, TRUE);
  // The installer asks as the close dialog's Quit would, without a dialog: the page stores first.
  auto quit_request = QuitRequestWindow::create([this] { quit(); });
  if (!quit_request) return fail(quit_request.error());
  quit_request_ = std::move(*quit_request);
  // Both watchers are set before attach, so a page that fails early already has someone to tell.
  page_->watch_responsiveness([this](bool responsive) {
    if (!responsive) {
      ask_whether_to_quit();
    } else if (not_responding_ != nullptr) {
      dismiss_as_wait(not_responding_);
    }
  });
  page_->watch_showing([this] { say_page_cannot_be_shown(); });
  return page_->attach(window_.handle(), handle_message_);
}

Status WindowsPlatform::run() {
  run_message_loop();
  return page_->outcome();
}

Status WindowsPlatform::start_tray(platform::TrayHandler handler) {
  auto built = TrayIcon::create(config_.product_name, std::move(handler));
  if (!built) return fail(built.error());
  tray_ = std::move(*built);
  return {};
}

platform::DataDirQuery WindowsPlatform::data_dir() const {
  // Captures the identifier and not `this`; the folder is looked up at each call of the query, not
  // here.
  return [identifier = config_.identifier] { return app_data_dir(identifier); };
}

platform::ExecutablePath WindowsPlatform::executable_path() const { return running_executable; }

}  // namespace quillet::win32

namespace quillet::platform {

// `config` is kept by reference and must outlive the platform. A thread already in a
// single-threaded apartment gets S_FALSE, which FAILED lets through as success.
Result<std::unique_ptr<Platform>> make_platform(const AppConfig& config, MessageHandler handle_message,
                                                WindowEventHandlers handlers) {
  // The web view asks for a single-threaded apartment, and the window for its monitor's DPI,
  // before anything of either exists.
  if (const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE); FAILED(com)) {
    return fail("COM cannot be initialised: " + win32::system_message(static_cast<DWORD>(com)));
  }
  win32::become_dpi_aware();
  auto page = win32::make_page_host(config);
  if (!page) return fail(page.error());
  return std::make_unique<win32::WindowsPlatform>(config, std::move(*page), std::move(handle_message),
                                                  std::move(handlers));
}

void report_start_failure(std::string_view reason) { win32::report_start_failure(reason); }

}  // namespace quillet::platform
