#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "core/app_config.hpp"
#include "core/result.hpp"
#include "platform/tray_event.hpp"

namespace quillet::gtk {

using platform::TrayHandler;

// What the notification area shows: the icon's name, its tooltip (which is also its title)
// and its image, which may be absent.
struct TrayIconLook {
  std::string id;
  std::string tooltip;
  GdkPixbuf* image = nullptr;
};

// The program's icon in the notification area, there for as long as this object lives.
class Tray {
 public:
  virtual ~Tray() = default;
};

// The program's window by its label (the toplevel's role), or null once it is gone.
GtkWindow* find_window(std::string_view label);

// Builds the tray icon named after the window `main`, with the product name as tooltip and
// the window's icon as image; every event of the icon goes to `handler`.
//
// Panels that speak StatusNotifierItem get one over the session bus; without a
// StatusNotifierWatcher there, an XEmbed tray icon stands in. With neither a watcher nor an
// XEmbed tray the program still runs: one line on the standard error says so, and the XEmbed
// icon appears if such a tray starts later.
Result<std::unique_ptr<Tray>> build_tray(const AppConfig& config, TrayHandler handler);

}  // namespace quillet::gtk
