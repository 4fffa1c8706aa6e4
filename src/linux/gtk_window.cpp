#include "linux/gtk_window.hpp"

#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Xlib names its result type Status, as this program does.
#undef Status

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace quillet::gtk {

namespace {

// How long a request may stay unanswered before the window manager counts as having placed
// the window otherwise. Answers come within milliseconds; this bounds a window manager that
// never sends the one asked for.
constexpr gint64 kAnswerTime = 1500 * G_TIME_SPAN_MILLISECOND;
constexpr long kIconicState = 3;  // WM_STATE's value for a minimized window


// The radius of the page's floating tile, in the page's pixels.
constexpr double kIconCornerRadius = 14;
// The font resolution at which the engine shows the page unzoomed.
constexpr double kPageDpi = 96;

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

// The 32-bit items of an X property of `window`; empty when it is not set.
std::vector<unsigned long> x_property(GdkWindow* window, const char* name, Atom type) {
  GdkDisplay* display = gdk_window_get_display(window);
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  const int status = XGetWindowProperty(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window),
                                        gdk_x11_get_xatom_by_name_for_display(display, name), 0, 64, False, type,
                                        &actual_type, &format, &count, &remaining, &data);
  gdk_x11_display_error_trap_pop_ignored(display);
  std::vector<unsigned long> items;
  if (status == Success && data != nullptr && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

// Whether the window manager has the window minimized, as the X server has it now.
bool hidden_by_window_manager(GdkWindow* window) {
  GdkDisplay* display = gdk_window_get_display(window);
  const Atom hidden = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_HIDDEN");
  const auto states = x_property(window, "_NET_WM_STATE", XA_ATOM);
  if (std::ranges::find(states, hidden) != states.end()) return true;
  const auto wm_state = x_property(window, "WM_STATE", gdk_x11_get_xatom_by_name_for_display(display, "WM_STATE"));
  return !wm_state.empty() && static_cast<long>(wm_state.front()) == kIconicState;
}

}  // namespace

double page_zoom() {
  GdkScreen* screen = gdk_screen_get_default();
  const double dpi = screen != nullptr ? gdk_screen_get_resolution(screen) : -1;
  return dpi > 0 ? dpi / kPageDpi : 1.0;
}

int gdk_pixels(double page_length) { return static_cast<int>(std::lround(page_length * page_zoom())); }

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
  return platform::Monitor{{area.x * factor, area.y * factor, area.width * factor, area.height * factor},
                           factor * page_zoom()};
}

GtkWindowAdapter::Frame GtkWindowAdapter::frame_now() {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk_window == nullptr || !gtk_window_get_decorated(window_)) return {};
  const auto extents = x_property(gdk_window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  if (extents.size() != 4) return {};
  const int factor = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  const Frame frame{static_cast<int>(extents[0]) / factor, static_cast<int>(extents[1]) / factor,
                    static_cast<int>(extents[2]) / factor, static_cast<int>(extents[3]) / factor};
  if (frame.any()) last_decorated_frame_ = frame;
  return frame;
}

bool GtkWindowAdapter::frame_pending() {
  return gtk_window_get_decorated(window_) && !frame_now().any() && last_decorated_frame_.any();
}

std::optional<GdkPoint> GtkWindowAdapter::frame_position_now() {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk_window == nullptr) return std::nullopt;
  GdkPoint origin{};
  if (configured_origin_) {
    origin = *configured_origin_;
  } else {
    gdk_window_get_origin(gdk_window, &origin.x, &origin.y);
  }
  const Frame frame = frame_now();
  return GdkPoint{origin.x - frame.left, origin.y - frame.top};
}

GtkWindowAdapter::~GtkWindowAdapter() {
  if (answer_timer_ != 0) g_source_remove(answer_timer_);
}

void GtkWindowAdapter::expect_answer() {
  pending_.until = g_get_monotonic_time() + kAnswerTime;
  if (answer_timer_ != 0) g_source_remove(answer_timer_);
  // Without it, a shape left unanswered would be asked again only at the next reading.
  answer_timer_ = g_timeout_add(static_cast<guint>(kAnswerTime / G_TIME_SPAN_MILLISECOND) + 1, on_answer_overdue, this);
}

gboolean GtkWindowAdapter::on_answer_overdue(gpointer self) {
  auto& adapter = *static_cast<GtkWindowAdapter*>(self);
  adapter.answer_timer_ = 0;
  adapter.awaiting_answer();
  return G_SOURCE_REMOVE;
}

bool GtkWindowAdapter::awaiting_answer() {
  if (pending_.until != 0 && g_get_monotonic_time() >= pending_.until) ask_again_or_give_up();
  return pending_.until != 0;
}

void GtkWindowAdapter::ask_again_or_give_up() {
  const std::optional<GdkPoint> position =
      pending_.positions.empty() ? std::nullopt : std::optional{pending_.positions.back().position};
  const std::optional<std::pair<int, int>> size =
      pending_.sizes.empty() ? std::nullopt : std::optional{pending_.sizes.back()};
  pending_.positions.clear();
  pending_.sizes.clear();
  pending_.until = 0;
  // Asked twice and still placed otherwise: the window manager decided so.
  if (pending_.asked_again || (!position && !size)) return;
  if (size) request_size(size->first, size->second);
  if (position) {
    request_position(*position);
    // GTK sends no move to the place it asked for last, and that is the place to ask again:
    // kwin can apply a move to the window as it was before its frame came back, then put the
    // frame around the window where it stands.
    if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_)); gdk_window != nullptr) {
      gdk_window_move(gdk_window, position->x, position->y);
    }
  }
  pending_.asked_again = true;
}

void GtkWindowAdapter::note_answer(int width, int height) {
  if (!awaiting_answer()) return;
  while (!pending_.sizes.empty() && pending_.sizes.front() == std::pair{width, height}) pending_.sizes.pop_front();
  // A decorated window whose frame has not come back yet may stand where its frame is to be,
  // and the frame then comes around it: a move is judged once the frame is there (its extents
  // change, which brings the judgement here again).
  if (!pending_.positions.empty() && !frame_pending()) {
    const auto position = frame_position_now();
    const auto answers = [&](const PendingMove& move) {
      return move.position.x == position->x && move.position.y == position->y && move.size == std::pair{width, height};
    };
    while (position && !pending_.positions.empty() && answers(pending_.positions.front())) {
      pending_.positions.pop_front();
    }
  }
  if (pending_.positions.empty() && pending_.sizes.empty()) pending_.until = 0;
}

bool GtkWindowAdapter::awaiting_restore() {
  if (pending_.restore_until != 0 && g_get_monotonic_time() >= pending_.restore_until) pending_.restore_until = 0;
  return pending_.restore_until != 0;
}

void GtkWindowAdapter::note_window_state() {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk_window != nullptr && awaiting_restore() && !hidden_by_window_manager(gdk_window)) pending_.restore_until = 0;
}

bool GtkWindowAdapter::viewable_now() {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk_window == nullptr) return false;
  GdkDisplay* display = gdk_window_get_display(gdk_window);
  XWindowAttributes attributes{};
  gdk_x11_display_error_trap_push(display);
  const int got = XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gdk_window), &attributes);
  gdk_x11_display_error_trap_pop_ignored(display);
  return got != 0 && attributes.map_state == IsViewable;
}

Result<platform::Point> GtkWindowAdapter::outer_position() {
  if (auto gdk_window = realized(); !gdk_window) return fail(gdk_window.error());
  std::optional<GdkPoint> position =
      awaiting_answer() && !pending_.positions.empty() ? pending_.positions.back().position : frame_position_now();
  return platform::Point{position->x * scale(), position->y * scale()};
}

Result<platform::Size> GtkWindowAdapter::size() {
  if (auto ok = require_window(); !ok) return fail(ok.error());
  int width = 0;
  int height = 0;
  if (awaiting_answer() && !pending_.sizes.empty()) {
    std::tie(width, height) = pending_.sizes.back();
  } else {
    gtk_window_get_size(window_, &width, &height);
  }
  return platform::Size{width * scale(), height * scale()};
}

Result<bool> GtkWindowAdapter::is_minimized() {
  auto gdk_window = realized();
  if (!gdk_window) return fail(gdk_window.error());
  const bool iconified = (gdk_window_get_state(*gdk_window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  // Between a restore and the window manager's answer, a minimized state is an old one: mutter
  // sends it again with every state change it reports before the restore (the icon losing its
  // taskbar entry), and taking it for a new minimize would expand the icon just made.
  return iconified && !awaiting_restore();
}

platform::FrameExtents GtkWindowAdapter::decorated_frame() {
  if (window_ == nullptr) return {};
  if (gtk_window_get_decorated(window_)) frame_now();
  const Frame& frame = last_decorated_frame_;
  const double factor = scale();
  return {frame.left * factor, frame.right * factor, frame.top * factor, frame.bottom * factor};
}

Status GtkWindowAdapter::set_min_size(platform::Size logical) {
  if (auto ok = require_window(); !ok) return ok;
  min_width_ = gdk_pixels(logical.width);
  min_height_ = gdk_pixels(logical.height);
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
  adapter.configured_origin_ = GdkPoint{event->x, event->y};
  adapter.update_size_hints(event->width, event->height);
  adapter.update_shape(event->width, event->height);
  adapter.note_answer(event->width, event->height);
  return FALSE;
}

gboolean GtkWindowAdapter::on_property_change(GtkWidget*, GdkEventProperty* event, gpointer self) {
  auto& adapter = *static_cast<GtkWindowAdapter*>(self);
  g_autofree char* name = gdk_atom_name(event->atom);
  if (g_strcmp0(name, "_NET_FRAME_EXTENTS") == 0) {
    // A frame added or taken away moves the client area without a configure event of its own.
    int width = 0;
    int height = 0;
    gtk_window_get_size(adapter.window_, &width, &height);
    adapter.note_answer(width, height);
  } else if (g_strcmp0(name, "_NET_WM_STATE") == 0 || g_strcmp0(name, "WM_STATE") == 0) {
    adapter.note_window_state();
  }
  return FALSE;
}

void GtkWindowAdapter::update_shape(int width, int height) {
  if (gtk_window_get_decorated(window_) || width <= 0 || height <= 0) {
    gtk_widget_shape_combine_region(GTK_WIDGET(window_), nullptr);
    return;
  }
  cairo_region_t* region = rounded_region(width, height, kIconCornerRadius * page_zoom());
  gtk_widget_shape_combine_region(GTK_WIDGET(window_), region);
  cairo_region_destroy(region);
}

void GtkWindowAdapter::attach(GtkWindow* window) {
  window_ = window;
  if (window_ == nullptr) return;
  gtk_widget_add_events(GTK_WIDGET(window_), GDK_PROPERTY_CHANGE_MASK);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "property-notify-event", G_CALLBACK(on_property_change), this);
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
  // The taskbar only: the icon stays in the pager and in the window switching of desktops
  // that list windows without a taskbar entry there, so the keyboard can still reach it.
  gtk_window_set_skip_taskbar_hint(window_, !visible);
  return {};
}

Status GtkWindowAdapter::unminimize() {
  if (auto ok = require_window(); !ok) return ok;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  const bool iconified = gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  if (iconified) pending_.restore_until = g_get_monotonic_time() + kAnswerTime;
  gtk_window_deiconify(window_);
  // Mapping the window again is how a restore is asked for, but mutter keeps a minimized
  // window mapped (so it does in show-desktop), and mapping a mapped window asks nothing.
  // Activating it is the request such a window manager answers.
  if (iconified && viewable_now()) gtk_window_present(window_);
  return {};
}

Status GtkWindowAdapter::show() {
  if (auto ok = require_window(); !ok) return ok;
  gtk_widget_show(GTK_WIDGET(window_));
  // GTK still counts a window as shown when the window manager has taken it off the screen
  // while the desktop is shown, and showing it again then does nothing; the window manager
  // gives it back when it is activated. A restore from minimized is on its way already.
  if (!awaiting_restore() && !viewable_now()) gtk_window_present(window_);
  return {};
}

Status GtkWindowAdapter::set_size(platform::Size logical) {
  if (auto ok = require_window(); !ok) return ok;
  fixed_width_ = gdk_pixels(logical.width);
  fixed_height_ = gdk_pixels(logical.height);
  if (!resizable_) update_size_hints();
  pending_.asked_again = false;
  request_size(fixed_width_, fixed_height_);
  return {};
}

void GtkWindowAdapter::request_size(int width, int height) {
  gtk_window_resize(window_, width, height);
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_)); gdk_window != nullptr) {
    gdk_window_resize(gdk_window, width, height);
    pending_.sizes.emplace_back(width, height);
    expect_answer();
  }
}

Status GtkWindowAdapter::set_outer_position(platform::Point logical) {
  if (auto ok = require_window(); !ok) return ok;
  pending_.asked_again = false;
  request_position({gdk_pixels(logical.x), gdk_pixels(logical.y)});
  return {};
}

void GtkWindowAdapter::request_position(GdkPoint position) {
  gtk_window_move(window_, position.x, position.y);
  if (gtk_widget_get_window(GTK_WIDGET(window_)) != nullptr) {
    std::pair<int, int> size = pending_.sizes.empty() ? std::pair{0, 0} : pending_.sizes.back();
    if (pending_.sizes.empty()) gtk_window_get_size(window_, &size.first, &size.second);
    pending_.positions.push_back({position, size});
    expect_answer();
  }
}

Status GtkWindowAdapter::focus() {
  if (auto ok = require_window(); !ok) return ok;
  gtk_window_present(window_);
  return {};
}

// Asking the window manager again for the layer the window is in still costs it a round of
// work, and the desktop a restack, for nothing. The window's state alone cannot tell: after
// "free" and "pin" in quick succession it still shows the window above while the "free" is on
// its way, so the request last made must match as well.
Status GtkWindowAdapter::set_always_on_top(bool on_top) {
  if (auto ok = require_window(); !ok) return ok;
  if (asked_on_top_ == on_top && above_now() == on_top) return {};
  gtk_window_set_keep_above(window_, on_top);
  asked_on_top_ = on_top;
  return {};
}

bool GtkWindowAdapter::above_now() const {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  return gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ABOVE) != 0;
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
