#pragma once

#include "linux/tray.hpp"

namespace quillet::gtk {

// Whether an XEmbed system tray runs on the default screen of the X display.
bool xembed_tray_present();

// The tray icon for XEmbed trays (GtkStatusIcon). Every button press and release, and the
// double click, goes to `handler` with its button; the icon opens no menu of its own.
std::unique_ptr<Tray> start_status_icon(const TrayIconLook& look, TrayHandler handler);

}  // namespace quillet::gtk
