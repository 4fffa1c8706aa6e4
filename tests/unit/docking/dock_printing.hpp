#pragma once

#include <optional>
#include <ostream>

#include "docking/dock_state.hpp"

// Readable failure messages for the docking records. A rectangle's printer stands beside its
// type, where GoogleTest looks for it.
namespace quillet::platform {

inline void PrintTo(const Rect& rect, std::ostream* out) {
  *out << '(' << rect.x << ", " << rect.y << ", " << rect.width << " x " << rect.height << ')';
}

}  // namespace quillet::platform

namespace quillet::docking {

inline void print_optional(const std::optional<DockRect>& rect, std::ostream* out) {
  if (rect) {
    PrintTo(*rect, out);
  } else {
    *out << "empty";
  }
}

inline void PrintTo(const DockState& state, std::ostream* out) {
  *out << "{float_rect ";
  print_optional(state.float_rect, out);
  *out << ", restore_rect ";
  print_optional(state.restore_rect, out);
  *out << ", collapsed " << state.collapsed << ", allow_close " << state.allow_close << '}';
}

}  // namespace quillet::docking
