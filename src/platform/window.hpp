#pragma once

#include <optional>

#include "core/result.hpp"

namespace quillet::platform {

struct Point {
  double x = 0;
  double y = 0;
};

struct Size {
  double width = 0;
  double height = 0;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  friend bool operator==(const Rect&, const Rect&) = default;
};

// How far a window's frame reaches past the area that Window::size() measures, on each side.
struct FrameExtents {
  double left = 0;
  double right = 0;
  double top = 0;
  double bottom = 0;
};

// The monitor a window is on: its work area (the screen less panels and docks) in physical
// pixels, and the factor that turns logical pixels into physical ones.
struct Monitor {
  Rect work_area;
  double scale_factor = 1.0;
};

// The window operations that docking and the shell need. Readings are physical pixels,
// settings logical ones, so the core does every unit conversion itself and a platform only
// reports what it sees. `size()` and `set_size()` use one and the same measure, so a
// window that is read, then set to what was read, keeps its size; `decorated_frame()` says
// how far the frame reaches beyond that measure, so the whole frame can be kept on screen.
//
// Readings answer what the window was last asked to be until the system has carried the
// request out (a bounded time at most): where settings take effect later, as on X11 where
// the window manager applies them after the calls return, a command that follows another
// at once still reads what the one before it set.
class Window {
 public:
  virtual ~Window() = default;

  // No monitor at all is a value (nullopt), not an error.
  virtual Result<std::optional<Monitor>> current_monitor() = 0;
  virtual Result<Point> outer_position() = 0;
  virtual Result<Size> size() = 0;
  virtual Result<bool> is_minimized() = 0;
  // The frame the window has while it is decorated, in physical pixels; asked for also while
  // it is the undecorated icon, so a platform remembers the last frame it saw. All zero where
  // size() already counts the frame, or before any frame was seen.
  virtual FrameExtents decorated_frame() = 0;

  virtual Status set_min_size(Size logical) = 0;
  virtual Status set_decorated(bool decorated) = 0;
  virtual Status set_resizable(bool resizable) = 0;
  virtual Status set_maximizable(bool maximizable) = 0;
  virtual Status set_taskbar_visible(bool visible) = 0;
  virtual Status unminimize() = 0;
  virtual Status show() = 0;
  virtual Status set_size(Size logical) = 0;
  virtual Status set_outer_position(Point logical) = 0;
  virtual Status focus() = 0;
  virtual Status set_always_on_top(bool on_top) = 0;
  // Posts a close request to the event loop; it runs after the current command has answered
  // and goes through the close-request reaction like any other close.
  virtual Status request_close() = 0;
};

}  // namespace quillet::platform
