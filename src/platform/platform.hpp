#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/app_config.hpp"
#include "core/result.hpp"
#include "platform/autostart_store.hpp"
#include "platform/clock.hpp"
#include "platform/event_sink.hpp"
#include "platform/file_access.hpp"
#include "platform/paths.hpp"
#include "platform/tray_event.hpp"
#include "platform/window.hpp"

namespace quillet::platform {

// What the program does with the window's own events.
struct WindowEventHandlers {
  std::function<void()> size_changed;
  std::function<void()> moved;
  // true lets the close go ahead; false keeps the window open.
  std::function<bool()> close_requested;
};

// Answers one command message from the page (a JSON text) with the JSON text of its result,
// or its error text.
using MessageHandler = std::function<Result<std::string>(std::string_view)>;

// The system the program runs on: the one window with its page, the tray icon, the clock,
// files and folders, and the sign-in entry. Built once, by make_platform.
class Platform {
 public:
  virtual ~Platform() = default;

  // Creates the window and starts loading the page; the window is shown by run().
  virtual Status create_window() = 0;
  // The window, for as long as it exists; null once it is gone (a tray click may still
  // arrive while it goes away).
  virtual Window* live_window() = 0;
  // Puts the program's icon into the notification area, for as long as this platform lives;
  // its every event goes to `handler`.
  virtual Status start_tray(TrayHandler handler) = 0;
  // Runs the event loop until the window has closed. Fails with the reason when the window
  // shell failed after create_window() had returned (its page could not be shown after all),
  // which ends the program as a failure at start does.
  virtual Status run() = 0;
  // The signal that asked the program to end (on Linux SIGTERM, SIGINT or SIGHUP, after which
  // the program ends by it once it has cleaned up), or 0; read once run() has returned.
  [[nodiscard]] virtual int ending_signal() const { return 0; }

  virtual Window& window() = 0;
  virtual EventSink& events() = 0;
  [[nodiscard]] virtual const Clock& clock() const = 0;
  [[nodiscard]] virtual const FileAccess& files() const = 0;
  virtual AutostartStore& autostart_store() = 0;
  [[nodiscard]] virtual DataDirQuery data_dir() const = 0;
  [[nodiscard]] virtual ExecutablePath executable_path() const = 0;
};

// Connects to the desktop and builds the platform: `handle_message` answers the page's
// commands, `handlers` the window's events. Fails with the reason when there is no desktop.
Result<std::unique_ptr<Platform>> make_platform(const AppConfig& config, MessageHandler handle_message,
                                                WindowEventHandlers handlers);

// Tells the user why the program cannot start (start_failure_text of `reason`): on the standard
// error stream and, where a graphical program's error stream reaches nobody (Windows), in a
// message box as well, returning once the user has dismissed it.
void report_start_failure(std::string_view reason);

}  // namespace quillet::platform
