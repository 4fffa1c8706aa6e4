#include "docking/reactions.hpp"

#include "core/events.hpp"
#include "docking/collapse.hpp"
#include "docking/expand.hpp"
#include "docking/geometry.hpp"

namespace quillet::docking {

void react_to_size_change(platform::Window& window, platform::EventSink& events, SharedDockState& dock) {
  auto minimized = window.is_minimized();
  if (!minimized || !*minimized) return;
  const bool collapsed = is_collapsed(dock);
  // A refusal to restore or show is not reported here: the collapse and the expand that
  // follow show the window again as steps of their own.
  static_cast<void>(window.unminimize());
  static_cast<void>(window.show());
  if (collapsed) {
    static_cast<void>(expand(window, events, dock));
    return;
  }
  if (!collapse(window, events, dock)) events.emit(events::kDockCollapseFailed);
}

void react_to_move(platform::Window& window, SharedDockState& dock) {
  if (!is_collapsed(dock)) return;
  auto area = window_work_area(window);
  if (!area || !*area) return;
  auto position = window.outer_position();
  if (!position) return;
  const platform::Point spot = to_logical(*position, (*area)->scale);
  auto state = dock.lock();
  if (state.poisoned()) return;
  state->float_rect = DockRect{spot.x, spot.y, kIconSize, kIconSize};
}

}  // namespace quillet::docking
