#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "core/app_config.hpp"
#include "linux/bridge.hpp"
#include "linux/gtk_window.hpp"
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

  GtkWindowAdapter& window() { return window_; }
  platform::EventSink& events() { return bridge_; }

 private:
  WebKitWebContext* create_context();
  WebKitWebView* create_view(WebKitWebContext* context);
  void connect_window_events();
  WindowServices window_services();
  void start_dragging();
  void toggle_maximize();

  const AppConfig& config_;
  platform::WindowEventHandlers handlers_;
  GtkWindowAdapter window_;
  Bridge bridge_;
  WebKitWebView* view_ = nullptr;
  bool automation_ = false;
  std::vector<std::string> languages_;
};

}  // namespace quillet::gtk
