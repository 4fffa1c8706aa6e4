#pragma once

#include <gtk/gtk.h>

#include <deque>
#include <optional>
#include <utility>

#include "platform/window.hpp"

namespace quillet::gtk {

// How many of GDK's pixels the web view gives one pixel of the page: the engine zooms the
// page by the screen's font resolution (Xft.dpi times GDK_DPI_SCALE, as GDK has it) over 96,
// which is how larger text is set on X11 desktops.
double page_zoom();
// A length of the page in GDK's whole pixels.
int gdk_pixels(double page_length);

// platform::Window over a GTK 3 toplevel on X11.
//
// Units: the core's logical pixels are the page's, so that a window of 900 × 620 shows a page
// of 900 × 620 at every text size. GDK works in its own pixels, which are the page's times
// page_zoom(), and the X server in physical ones, with the monitor's integer scale factor
// between them. The core wants physical readings and logical settings, so readings are GDK's
// values times the monitor's factor, the monitor's scale factor reported to the core is that
// factor times page_zoom(), and settings are handed to GDK times page_zoom() (rounded to
// whole pixels, GTK's unit).
// The position is the frame's top-left corner on both sides: the client area's corner less
// the frame the window manager declares in _NET_FRAME_EXTENTS, and gtk_window_move under
// north-west gravity, where the window manager puts the frame. The size is the client area's
// on both sides (gtk_window_get_size / gtk_window_resize), so a collapse followed by an
// expand gives back exactly the size the window had, cycle after cycle; decorated_frame()
// tells the core how far the frame reaches beyond it.
//
// The window manager carries out moves, resizes and restores after the calls return. Until
// it is seen to have done so (or kAnswerTime has passed, for a window manager that placed
// the window otherwise), readings answer what was asked, so a command sent right after
// another acts on what that one set, and a late move of an earlier shape is not taken for
// the icon's new place. A window manager may weigh a request against size hints and
// decorations it has not read yet (kwin, with commands back to back, reads the properties
// only once they have settled), so when the last shape asked for has not come about in
// that time, it is asked for once more.
class GtkWindowAdapter final : public platform::Window {
 public:
  GtkWindowAdapter() = default;
  GtkWindowAdapter(const GtkWindowAdapter&) = delete;
  GtkWindowAdapter& operator=(const GtkWindowAdapter&) = delete;
  ~GtkWindowAdapter() override;

  void attach(GtkWindow* window);
  [[nodiscard]] GtkWindow* gtk_window() const { return window_; }

  Result<std::optional<platform::Monitor>> current_monitor() override;
  Result<platform::Point> outer_position() override;
  Result<platform::Size> size() override;
  Result<bool> is_minimized() override;
  platform::FrameExtents decorated_frame() override;

  Status set_min_size(platform::Size logical) override;
  Status set_decorated(bool decorated) override;
  Status set_resizable(bool resizable) override;
  Status set_maximizable(bool maximizable) override;
  Status set_taskbar_visible(bool visible) override;
  Status unminimize() override;
  Status show() override;
  Status set_size(platform::Size logical) override;
  Status set_outer_position(platform::Point logical) override;
  Status focus() override;
  Status set_always_on_top(bool on_top) override;
  Status request_close() override;

 private:
  Result<GdkWindow*> realized() const;
  Status require_window() const;
  double scale() const;

  // What the window manager is told about the size: a least size, or a fixed one. Not being
  // resizable is a fixed size here rather than gtk_window_set_resizable(), since GTK holds a
  // window that is not resizable at no less than its default size, which would keep the
  // icon as large as the expanded window.
  struct SizeHints {
    int width = -1;
    int height = -1;
    bool fixed = false;
    friend bool operator==(const SizeHints&, const SizeHints&) = default;
  };
  // A least size above the window's present size makes the window manager grow the window
  // at once, and a resize asked for in the same turn of the event loop can then be lost
  // (openbox leaves the window at the least size). So the least size handed on never
  // exceeds the window's size; it rises to the one asked for as configure events show the
  // window grown. A window that is not resizable is held at a fixed size instead.
  //
  // GTK moves a shown window at once but resizes it, and writes its size hints, only when
  // it next lays the window out. A move to a spot where only the new size fits would reach
  // the window manager with the old size, and be pushed back on screen. So size hints and
  // resizes also go to the window at once, in the order they are made.
  void update_size_hints();
  void update_size_hints(int width, int height);
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  // A window without decorations is the floating icon: it takes the rounded shape of the
  // page's tile, so the desktop shows at its corners; with decorations it is square again.
  void update_shape(int width, int height);
  static gboolean on_property_change(GtkWidget* widget, GdkEventProperty* event, gpointer self);

  // A frame in GDK's pixels.
  struct Frame {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    [[nodiscard]] bool any() const { return left + right + top + bottom > 0; }
  };
  // The frame the window manager declares now. Zero for an undecorated window, whatever the
  // property still says: mutter leaves the frame of the decorated window on it.
  Frame frame_now();
  // The frame's top-left corner where the window manager last placed the window.
  std::optional<GdkPoint> frame_position_now();
  // Whether the window is to have a frame that the window manager has not put around it yet:
  // decorated, with none declared now, but with one before.
  bool frame_pending();

  // What was asked of the window manager and not yet seen done, oldest first. The window
  // manager answers requests in order, so a reading matches only the oldest one; a reading
  // equal to a later one is an earlier shape passing by. A move counts as done only with the
  // size asked for along with it: kwin reports the icon for a moment at the expanded
  // window's place, which is not the expanded window there.
  struct PendingMove {
    GdkPoint position;
    std::pair<int, int> size;
  };
  struct Pending {
    std::deque<PendingMove> positions;
    std::deque<std::pair<int, int>> sizes;
    gint64 restore_until = 0;  // a restore from minimized, asked until then
    gint64 until = 0;          // moves and resizes asked until then
    bool asked_again = false;  // the last of them were asked for a second time
  };
  void request_size(int width, int height);
  void request_position(GdkPoint position);
  void expect_answer();
  bool awaiting_answer();
  void ask_again_or_give_up();
  static gboolean on_answer_overdue(gpointer self);
  void note_answer(int width, int height);
  bool awaiting_restore();
  void note_window_state();

  // Whether the window is on screen now, as the X server sees it.
  bool viewable_now();
  // Whether the window manager keeps the window above the others now.
  bool above_now() const;

  GtkWindow* window_ = nullptr;
  int min_width_ = 0;
  int min_height_ = 0;
  bool resizable_ = true;
  // The size a window that is not resizable is held at: its size when it stopped being
  // resizable, then every size it is given.
  int fixed_width_ = 0;
  int fixed_height_ = 0;
  SizeHints hints_;
  std::optional<bool> asked_on_top_;
  Pending pending_;
  guint answer_timer_ = 0;
  // The client area's corner on the screen as the last configure event gave it. Asking the X
  // server instead would catch the frame in the middle of an animation: openbox slides it
  // towards the taskbar as it minimizes the window.
  std::optional<GdkPoint> configured_origin_;
  Frame last_decorated_frame_;
};

}  // namespace quillet::gtk
