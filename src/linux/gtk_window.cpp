#include "linux/gtk_window.hpp"

#include <algorithm>
#include <cmath>

namespace quillet::gtk {

namespace {

int whole_pixels(double logical) { return static_cast<int>(std::lround(logical)); }

// The radius of the page's floating tile.
constexpr double kIconCornerRadius = 14;

cairo_region_t* rounded_region(int width, int height, double radius) {
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
  cairo_t* cr = cairo_create(mask);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_new_sub_path(cr);
  cairo_arc(cr, width - radius, radius, radius, -G_PI / 2, 0);
  cairo_arc(cr, width - radius, height - radius, radius, 0, G_PI / 2);
  cairo_arc(cr, radius, height - radius, radius, G_PI / 2, G_PI);
  cairo_arc(cr, radius, radius, radius, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_region_t* region = gdk_cairo_region_create_from_surface(mask);
  cairo_surface_destroy(mask);
  return region;
}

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
  auto& adapter = *static_cast<GtkWindowAdapter*>(self);
  adapter.update_size_hints(event->width, event->height);
  adapter.update_shape(event->width, event->height);
  return FALSE;
}

void GtkWindowAdapter::update_shape(int width, int height) {
  if (gtk_window_get_decorated(window_) || width <= 0 || height <= 0) {
    gtk_widget_shape_combine_region(GTK_WIDGET(window_), nullptr);
    return;
  }
  cairo_region_t* region = rounded_region(width, height, kIconCornerRadius);
  gtk_widget_shape_combine_region(GTK_WIDGET(window_), region);
  cairo_region_destroy(region);
}

void GtkWindowAdapter::attach(GtkWindow* window) {
  window_ = window;
  if (window_ != nullptr) g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
}

Status GtkWindowAdapter::set_decorated(bool decorated) {
  if (auto ok = require_window(); !ok) return ok;
  gtk_window_set_decorated(window_, decorated);
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_, &width, &height);
  update_shape(width, height);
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
