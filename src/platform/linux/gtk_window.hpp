#pragma once

#include <gtk/gtk.h>

#include "platform/window.hpp"

namespace quillet::platform::gtk {

// platform::Window over a GTK 3 toplevel on X11.
//
// Units: GDK already works in logical ("application") pixels and the X server in physical
// ones, with the monitor's integer scale factor between them. The core wants physical
// readings and logical settings, so readings are GDK's values times the scale factor and
// settings are handed to GDK as they are (rounded to whole logical pixels, GTK's unit).
// The size is the client area's on both sides (gtk_window_get_size / gtk_window_resize), so
// a collapse followed by an expand gives back exactly the size the window had.
class GtkWindowAdapter final : public Window {
 public:
  void attach(GtkWindow* window) { window_ = window; }
  [[nodiscard]] GtkWindow* gtk_window() const { return window_; }

  Result<std::optional<Monitor>> current_monitor() override;
  Result<Point> outer_position() override;
  Result<Size> size() override;
  Result<bool> is_minimized() override;

  Status set_min_size(Size logical) override;
  Status set_decorated(bool decorated) override;
  Status set_resizable(bool resizable) override;
  Status set_maximizable(bool maximizable) override;
  Status set_taskbar_visible(bool visible) override;
  Status unminimize() override;
  Status show() override;
  Status set_size(Size logical) override;
  Status set_outer_position(Point logical) override;
  Status focus() override;
  Status set_always_on_top(bool on_top) override;
  Status request_close() override;

 private:
  Result<GdkWindow*> realized() const;
  Status require_window() const;
  double scale() const;

  GtkWindow* window_ = nullptr;
};

}  // namespace quillet::platform::gtk
