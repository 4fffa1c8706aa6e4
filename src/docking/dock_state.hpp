#pragma once

#include <optional>

#include "core/poisonable.hpp"
#include "platform/window.hpp"

namespace quillet::docking {

// A window rectangle in logical pixels, position of the outer frame's top-left corner in
// virtual-screen coordinates (possibly negative). Kept unrounded.
using DockRect = platform::Rect;

// The window's two shapes and what each remembers. One per process, never written to disk.
struct DockState {
  std::optional<DockRect> float_rect;    // the icon's last spot; width and height stay 56
  std::optional<DockRect> restore_rect;  // the expanded geometry, taken by the next expand
  bool collapsed = false;
  bool allow_close = false;              // set once by close_app, never cleared

  friend bool operator==(const DockState&, const DockState&) = default;
};

using SharedDockState = Poisonable<DockState>;

// A poisoned lock reads as expanded, the shape the window starts in: bringing that window
// forward, or turning it into the icon, is harmless either way.
inline bool is_collapsed(SharedDockState& dock) {
  auto state = dock.lock();
  return !state.poisoned() && state->collapsed;
}

}  // namespace quillet::docking
