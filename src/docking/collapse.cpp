/*
 * Shrinks the window to a floating icon. It reads the geometry, picks the icon's spot, records
 * both in the shared dock state, reshapes the window and then tells the page. The first failure
 * ends the sequence and comes back as an error text. The state is locked only inside the two
 * helpers that use it, so no window call here runs under that lock.
 */
#include "docking/collapse.hpp"

#include <algorithm>
#include <string>

#include "core/events.hpp"
#include "docking/geometry.hpp"
#include "docking/window_steps.hpp"

namespace quillet::docking {

namespace {

// The icon's remembered spot, if it has one; fails on a poisoned lock.
Result<std::optional<platform::Point>> remembered_icon_spot(SharedDockState& dock) {
  auto state = dock.lock();
  if (state.poisoned()) return fail("无法读取悬浮位置");
  // No remembered spot is a normal answer, an empty optional inside a success, and the caller then
  // falls back to the window's corner.
  if (!state->float_rect) return std::optional<platform::Point>{};
  return platform::Point{state->float_rect->x, state->float_rect->y};
}

// Marks the window collapsed and remembers the icon's spot; the expanded geometry is saved
// only by the first collapse of a run, so a repeated collapse cannot overwrite it with the
// icon's own geometry.
Status record_collapse(SharedDockState& dock, const DockRect& expanded, platform::Point spot) {
  auto state = dock.lock();
  if (state.poisoned()) return fail("无法锁定吸附状态");
  if (!state->collapsed) state->restore_rect = expanded;
  state->collapsed = true;
  // Unlike the expanded geometry, the spot is replaced on every collapse, so the next one starts
  // from where the icon was last placed.
  state->float_rect = DockRect{spot.x, spot.y, kIconSize, kIconSize};
  return {};
}

// The minimum size is lowered before the icon size is requested, since the old minimum would
// otherwise bound it. Each text is the error prefix for its step.
Status shape_icon(platform::Window& window, platform::Point spot) {
  return run_window_steps({
      {"无法调整最小尺寸: ", [&] { return window.set_min_size({kIconSize, kIconSize}); }},
      {"无法隐藏窗口边框: ", [&] { return window.set_decorated(false); }},
      {"无法锁定悬浮图标大小: ", [&] { return window.set_resizable(false); }},
      {"无法禁用悬浮图标最大化: ", [&] { return window.set_maximizable(false); }},
      {"无法隐藏任务栏图标: ", [&] { return window.set_taskbar_visible(false); }},
      {"无法恢复窗口显示: ", [&] { return window.unminimize(); }},
      {"无法显示悬浮图标: ", [&] { return window.show(); }},
      {"无法收起窗口: ", [&] { return window.set_size({kIconSize, kIconSize}); }},
      {"无法定位悬浮图标: ", [&] { return window.set_outer_position(spot); }},
      {"无法显示悬浮图标: ", [&] { return window.show(); }},
  });
}

}  // namespace

Status collapse(platform::Window& window, platform::EventSink& events, SharedDockState& dock) {
  auto area = required_work_area(window);
  if (!area) return fail(area.error());
  auto position = window.outer_position();
  if (!position) return fail("无法读取窗口位置: " + position.error());
  auto size = window.size();
  if (!size) return fail("无法读取窗口大小: " + size.error());
  auto remembered = remembered_icon_spot(dock);
  if (!remembered) return fail(remembered.error());

  const LogicalWorkArea& work = *area;
  const platform::Point corner = to_logical(*position, work.scale);
  const platform::Point spot = place_icon(remembered->value_or(corner), work);
  // Window pixels become logical units before the minimum applies: 1800 pixels at scale 2 give
  // 900, and a result under kMinWidth is raised to it.
  const DockRect expanded{corner.x, corner.y, std::max(size->width / work.scale, kMinWidth),
                          std::max(size->height / work.scale, kMinHeight)};
  if (auto ok = record_collapse(dock, expanded, spot); !ok) return ok;

  if (auto ok = shape_icon(window, spot); !ok) return ok;
  // Sent only once every window step has succeeded.
  events.emit(events::kDockCollapsed);
  return {};
}

}  // namespace quillet::docking
