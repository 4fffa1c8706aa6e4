#pragma once

#include <functional>
#include <memory>

#include <webkit2/webkit2.h>

#include "platform/linux/bridge.hpp"
#include "platform/linux/gtk_window.hpp"
#include "shell/app_config.hpp"
#include "shell/dispatcher.hpp"

namespace quillet::platform::gtk {

// What the program does with the window's own events.
struct WindowEventHandlers {
  std::function<void()> size_changed;
  std::function<void()> moved;
  // true lets the close go ahead; false keeps the window open.
  std::function<bool()> close_requested;
};

// Opens the X11 display. Wayland is not used: a Wayland client cannot place its own window,
// and the floating icon must.
Status open_display();

// The one window with its web view showing the embedded page.
class WebShell {
 public:
  WebShell(const AppConfig& config, const shell::Dispatcher& dispatcher, WindowEventHandlers handlers);
  WebShell(const WebShell&) = delete;
  WebShell& operator=(const WebShell&) = delete;
  ~WebShell();

  Status create_window();
  // Runs the event loop until the window is gone.
  void run();

  Window& window() { return window_; }
  EventSink& events() { return bridge_; }

 private:
  WebKitWebContext* create_context();
  WebKitWebView* create_view(WebKitWebContext* context);
  void connect_window_events();
  void start_dragging();
  void toggle_maximize();

  const AppConfig& config_;
  WindowEventHandlers handlers_;
  GtkWindowAdapter window_;
  Bridge bridge_;
  WebKitWebView* view_ = nullptr;
  bool automation_ = false;
};

}  // namespace quillet::platform::gtk
