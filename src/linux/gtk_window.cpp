#include "linux/gtk_window.hpp"

#include <algorithm>
#include <cmath>

namespace quillet::gtk {

namespace {

int whole_pixels(double logical) { return static_cast<int>(std::lround(logical)); }

}  // namespace

Status GtkWindowAdapter::require_window() const {
  if (window_ == nullptr) return fail("the window does not exist");
  return {};
}

Result<GdkWindow*> GtkWindowAdapter::realized() const {
  if (auto ok = require_window(); !ok) return fail(ok.error());
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk_window == nullptr) return fail("the window is not realized");
  return gdk_window;
}

double GtkWindowAdapter::scale() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

Result<std::optional<platform::Monitor>> GtkWindowAdapter::current_monitor() {
  auto gdk_window = realized();
  if (!gdk_window) return fail(gdk_window.error());
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(*gdk_window), *gdk_window);
  if (monitor == nullptr) return std::optional<platform::Monitor>{};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  const double factor = gdk_monitor_get_scale_factor(monitor);
  return platform::Monitor{{area.x * factor, area.y * factor, area.width * factor, area.height * factor}, factor};
}

Result<platform::Point> GtkWindowAdapter::outer_position() {
  auto gdk_window = realized();
  if (!gdk_window) return fail(gdk_window.error());
  GdkRectangle frame{};
  gdk_window_get_frame_extents(*gdk_window, &frame);
  return platform::Point{frame.x * scale(), frame.y * scale()};
}

Result<platform::Size> GtkWindowAdapter::size() {
  if (auto ok = require_window(); !ok) return fail(ok.error());
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_, &width, &height);
  return platform::Size{width * scale(), height * scale()};
}

Result<bool> GtkWindowAdapter::is_minimized() {
  auto gdk_window = realized();
  if (!gdk_window) return fail(gdk_window.error());
  return (gdk_window_get_state(*gdk_window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Status GtkWindowAdapter::set_min_size(platform::Size logical) {
  if (auto ok = require_window(); !ok) return ok;
  min_width_ = whole_pixels(logical.width);
  min_height_ = whole_pixels(logical.height);
  update_size_hints();
  return {};
}

void GtkWindowAdapter::update_size_hints() {
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_, &width, &height);
  update_size_hints(width, height);
}

void GtkWindowAdapter::update_size_hints(int width, int height) {
  const SizeHints wanted = resizable_ ? SizeHints{std::min(min_width_, width), std::min(min_height_, height), false}
                                      : SizeHints{fixed_width_, fixed_height_, true};
  if (wanted == hints_) return;
  hints_ = wanted;
  GdkGeometry geometry{};
  geometry.min_width = geometry.max_width = wanted.width;
  geometry.min_height = geometry.max_height = wanted.height;
  const auto mask = wanted.fixed ? static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE) : GDK_HINT_MIN_SIZE;
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, mask);
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_)); gdk_window != nullptr) {
    gdk_window_set_geometry_hints(gdk_window, &geometry, mask);
  }
}

gboolean GtkWindowAdapter::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  static_cast<GtkWindowAdapter*>(self)->update_size_hints(event->width, event->height);
  return FALSE;
}

void GtkWindowAdapter::attach(GtkWindow* window) {
  window_ = window;
  if (window_ != nullptr) g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
}

Status GtkWindowAdapter::set_decorated(bool decorated) {
  if (auto ok = require_window(); !ok) return ok;
  gtk_window_set_decorated(window_, decorated);
  return {};
}

Status GtkWindowAdapter::set_resizable(bool resizable) {
  if (auto ok = require_window(); !ok) return ok;
  if (resizable_ && !resizable) gtk_window_get_size(window_, &fixed_width_, &fixed_height_);
  resizable_ = resizable;
  update_size_hints();
  return {};
}

Status GtkWindowAdapter::set_maximizable(bool maximizable) {
  auto gdk_window = realized();
  if (!gdk_window) return fail(gdk_window.error());
  // GDK_FUNC_ALL with other bits set means "all but these".
  gdk_window_set_functions(*gdk_window,
                           maximizable ? GDK_FUNC_ALL : static_cast<GdkWMFunction>(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
  return {};
}

Status GtkWindowAdapter::set_taskbar_visible(bool visible) {
  if (auto ok = require_window(); !ok) return ok;
  gtk_window_set_skip_taskbar_hint(window_, !visible);
  gtk_window_set_skip_pager_hint(window_, !visible);
  return {};
}

Status GtkWindowAdapter::unminimize() {
  if (auto ok = require_window(); !ok) return ok;
  gtk_window_deiconify(window_);
  return {};
}

Status GtkWindowAdapter::show() {
  if (auto ok = require_window(); !ok) return ok;
  gtk_widget_show(GTK_WIDGET(window_));
  return {};
}

Status GtkWindowAdapter::set_size(platform::Size logical) {
  if (auto ok = require_window(); !ok) return ok;
  fixed_width_ = whole_pixels(logical.width);
  fixed_height_ = whole_pixels(logical.height);
  if (!resizable_) update_size_hints();
  gtk_window_resize(window_, fixed_width_, fixed_height_);
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_)); gdk_window != nullptr) {
    gdk_window_resize(gdk_window, fixed_width_, fixed_height_);
  }
  return {};
}

Status GtkWindowAdapter::set_outer_position(platform::Point logical) {
  if (auto ok = require_window(); !ok) return ok;
  gtk_window_move(window_, whole_pixels(logical.x), whole_pixels(logical.y));
  return {};
}

Status GtkWindowAdapter::focus() {
  if (auto ok = require_window(); !ok) return ok;
  gtk_window_present(window_);
  return {};
}

Status GtkWindowAdapter::set_always_on_top(bool on_top) {
  if (auto ok = require_window(); !ok) return ok;
  gtk_window_set_keep_above(window_, on_top);
  return {};
}

Status GtkWindowAdapter::request_close() {
  if (auto ok = require_window(); !ok) return ok;
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        gtk_window_close(GTK_WINDOW(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(window_), g_object_unref);
  return {};
}

}  // namespace quillet::gtk
