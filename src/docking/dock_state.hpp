#pragma once

#include <optional>

#include "core/poisonable.hpp"

namespace quillet::docking {

// A window rectangle in logical pixels, position of the outer frame's top-left corner in
// virtual-screen coordinates (possibly negative). Kept unrounded.
struct DockRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  friend bool operator==(const DockRect&, const DockRect&) = default;
};

// The window's two shapes and what each remembers. One per process, never written to disk.
struct DockState {
  std::optional<DockRect> float_rect;    // the icon's last spot; width and height stay 56
  std::optional<DockRect> restore_rect;  // the expanded geometry, taken by the next expand
  bool collapsed = false;
  bool allow_close = false;              // set once by close_app, never cleared

  friend bool operator==(const DockState&, const DockState&) = default;
};

using SharedDockState = Poisonable<DockState>;

}  // namespace quillet::docking
