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

// The monitor a window is on: its work area (the screen less panels and docks) in physical
// pixels, and the factor that turns logical pixels into physical ones.
struct Monitor {
  Rect work_area;
  double scale_factor = 1.0;
};

// The window operations that docking and the shell need. Readings are physical pixels,
// settings logical ones, so the core does every unit conversion itself and a platform only
// reports what it sees. `size()` and `set_size()` use one and the same measure, so a
// window that is read, then set to what was read, keeps its size.
class Window {
 public:
  virtual ~Window() = default;

  // No monitor at all is a value (nullopt), not an error.
  virtual Result<std::optional<Monitor>> current_monitor() = 0;
  virtual Result<Point> outer_position() = 0;
  virtual Result<Size> size() = 0;
  virtual Result<bool> is_minimized() = 0;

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
