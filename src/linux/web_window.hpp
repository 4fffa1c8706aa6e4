#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "core/app_config.hpp"
#include "linux/bridge.hpp"
#include "linux/clipboard_hand_off.hpp"
#include "linux/gtk_window.hpp"
#include "page/page_life.hpp"
#include "page/reload_tries.hpp"
#include "platform/platform.hpp"

namespace quillet::gtk {

// Opens the X11 display. Wayland is not used: a Wayland client cannot place its own window,
// and the floating icon must.
Status open_display();

// The one window with its web view showing the embedded page.
class WebWindow {
 public:
  WebWindow(const AppConfig& config, platform::MessageHandler handle_message, platform::WindowEventHandlers handlers);
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;
  ~WebWindow();

  Status create_window();
  // Runs the event loop until the window is gone.
  void run();
  // The signal (SIGTERM, SIGINT or SIGHUP) that ended the program, or 0.
  [[nodiscard]] int ending_signal() const { return ending_signal_; }

  GtkWindowAdapter& window() { return window_; }
  platform::EventSink& events() { return bridge_; }

 private:
  WebKitWebContext* create_context();
  WebKitWebView* create_view(WebKitWebContext* context);
  void connect_window_events();
  WindowServices window_services();
  void start_dragging();
  void toggle_maximize();
  void announce(std::string_view text);

  std::string page_entry() const;
  void on_close_request();
  // Ends the program: the page stores what it still holds (for a bounded time), then the
  // window goes and with it the event loop.
  void quit();
  void destroy_window();
  void watch_page_answer();
  void ask_whether_to_quit();
  void close_not_responding_dialog();
  void on_web_process_terminated(WebKitWebProcessTerminationReason reason);
  // The page ended (or the program started anew after the engine ended it with the page):
  // loads it again, or says it cannot be shown.
  void follow_page_end();
  // Loads the page again after `wait`, as one whose process ended.
  void reload_page(std::chrono::milliseconds wait);
  void say_page_cannot_be_shown();
  void catch_quit_signals();

  const AppConfig& config_;
  platform::WindowEventHandlers handlers_;
  GtkWindowAdapter window_;
  Bridge bridge_;
  WebKitWebView* view_ = nullptr;
  bool automation_ = false;
  std::vector<std::string> languages_;
  page::PageLife life_;
  page::ReloadTries reload_tries_;
  int ending_signal_ = 0;
  guint answer_watch_ = 0;
  GtkWidget* not_responding_ = nullptr;
  // The window's own notification that announce() shows to screen readers; in no container.
  GtkWidget* announcer_ = nullptr;
  guint reload_timer_ = 0;
  GtkWidget* cannot_show_ = nullptr;
  std::vector<guint> signal_sources_;
  ClipboardHandOff clipboard_hand_off_;
};

}  // namespace quillet::gtk
