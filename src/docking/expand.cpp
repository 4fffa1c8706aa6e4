/*
 * Brings the floating icon back as the full window. The work area is looked up first, then the
 * saved geometry is taken under the lock, fitted to that area with the frame counted in, and
 * applied step by step. The page is told only after the last step succeeds.
 */
#include "docking/expand.hpp"

#include <utility>

#include "core/events.hpp"
#include "docking/geometry.hpp"
#include "docking/window_steps.hpp"

namespace quillet::docking {

namespace {

// Marks the window expanded and takes the saved geometry, leaving none behind.
Result<std::optional<DockRect>> take_restore_rect(SharedDockState& dock) {
  auto state = dock.lock();
  if (state.poisoned()) return fail("无法锁定吸附状态");
  // Cleared before the window is moved, so react_to_move does not store positions from the expand
  // itself as the icon's spot.
  state->collapsed = false;
  return std::exchange(state->restore_rect, std::nullopt);
}

Status shape_window(platform::Window& window, const DockRect& target) {
  // The target is fitted for a window with its frame, so the decorations return before the size
  // and position are set.
  return run_window_steps({
      {"无法恢复最小尺寸: ", [&] { return window.set_min_size({kMinWidth, kMinHeight}); }},
      {"无法恢复窗口边框: ", [&] { return window.set_decorated(true); }},
      {"无法恢复窗口调整大小: ", [&] { return window.set_resizable(true); }},
      {"无法恢复窗口最大化: ", [&] { return window.set_maximizable(true); }},
      {"无法保留任务栏图标: ", [&] { return window.set_taskbar_visible(true); }},
      {"无法展开窗口: ", [&] { return window.set_size({target.width, target.height}); }},
      {"无法定位窗口: ", [&] { return window.set_outer_position({target.x, target.y}); }},
      {"无法显示窗口: ", [&] { return window.show(); }},
      {"无法聚焦窗口: ", [&] { return window.focus(); }},
  });
}

}  // namespace

Status expand(platform::Window& window, platform::EventSink& events, SharedDockState& dock) {
  auto area = required_work_area(window);
  if (!area) return fail(area.error());
  // Taken only once the work area is known: if that lookup fails, the saved geometry and the
  // collapsed flag stay for another try.
  auto saved = take_restore_rect(dock);
  if (!saved) return fail(saved.error());

  const platform::FrameExtents frame = to_logical(window.decorated_frame(), area->scale);
  if (auto ok = shape_window(window, restore_geometry(*saved, *area, frame)); !ok) return ok;
  events.emit(events::kDockExpanded);
  return {};
}

}  // namespace quillet::docking
