/*
 * Computes where the icon and the expanded window may stand, in logical pixels. A monitor's
 * physical work area is divided by its scale once, and the placement functions work on that
 * result, one axis at a time. They only calculate; moving the window is left to the callers.
 */
#include "docking/geometry.hpp"

#include <algorithm>
#include <cmath>

namespace quillet::docking {

namespace {

// min(max(value, low), high), except that an empty range (high < low) gives `fallback`.
double clamp_or(double value, double low, double high, double fallback) {
  // Checked before clamping, because with high below low the min would win and put the result
  // before the range's start.
  if (high < low) return fallback;
  return std::min(std::max(value, low), high);
}

// For a work area from 0 to 1920 the icon's start is held between 8 and 1856. With start 100 and
// extent 60 the range is empty (108 to 96), so the icon is centred at 102; with extent 40 it
// starts at 100.
double icon_coordinate(double candidate, double start, double extent) {
  const double low = start + kIconMargin;
  const double high = (extent + start) - kIconSize - kIconMargin;
  return clamp_or(candidate, low, high, start + std::max((extent - kIconSize) * 0.5, 0.0));
}

// The least length is applied last so that it wins over the extent: length 2000, least 400 and
// extent 300 give 400.
double restored_length(double length, double least, double extent) {
  return std::max(std::min(std::max(length, least), extent), least);
}

// Here the length includes the frame. With start 0, extent 1000 and length 800, a coordinate of
// 500 is pulled back to 200; a length over 1000 gives 0.
double restored_coordinate(double coordinate, double start, double extent, double length) {
  return clamp_or(coordinate, start, (start + extent) - length, start);
}

// Centred vertically, but at least kDefaultTopGap below the top. The result may still overrun a
// small work area, as restore_geometry does the fitting.
DockRect default_geometry(const LogicalWorkArea& area) {
  return {((area.rect.x + area.rect.width) - kDefaultWidth) - kDefaultRightGap,
          std::max((area.rect.height - kDefaultHeight) * 0.5, kDefaultTopGap) + area.rect.y, kDefaultWidth, kDefaultHeight};
}

}  // namespace

LogicalWorkArea logical_work_area(const platform::Monitor& monitor) {
  const double s = std::isfinite(monitor.scale_factor) && monitor.scale_factor > 0 ? monitor.scale_factor : 1.0;
  const platform::Rect& work = monitor.work_area;
  return {{work.x / s, work.y / s, work.width / s, work.height / s}, s};
}

Result<std::optional<LogicalWorkArea>> window_work_area(platform::Window& window) {
  auto monitor = window.current_monitor();
  if (!monitor) return fail(monitor.error());
  if (!*monitor) return std::optional<LogicalWorkArea>{};
  return logical_work_area(**monitor);
}

Result<LogicalWorkArea> required_work_area(platform::Window& window) {
  auto area = window_work_area(window);
  if (!area) return fail("无法获取屏幕信息: " + area.error());
  if (!*area) return fail("没有可用屏幕");
  return **area;
}

platform::Point to_logical(platform::Point physical, double scale) { return {physical.x / scale, physical.y / scale}; }

platform::FrameExtents to_logical(const platform::FrameExtents& physical, double scale) {
  return {physical.left / scale, physical.right / scale, physical.top / scale, physical.bottom / scale};
}

platform::Point place_icon(platform::Point candidate, const LogicalWorkArea& area) {
  return {icon_coordinate(candidate.x, area.rect.x, area.rect.width), icon_coordinate(candidate.y, area.rect.y, area.rect.height)};
}

DockRect restore_geometry(const std::optional<DockRect>& saved, const LogicalWorkArea& area,
                          const platform::FrameExtents& frame) {
  const DockRect start = saved.value_or(default_geometry(area));
  // The size excludes the frame but the position is the frame's corner, so the frame is taken off
  // the room for the size and added again for the position. In an area 1000 wide with 8 on each
  // side, the width is at most 984, and a window that wide starts at the area's left edge.
  const double frame_width = frame.left + frame.right;
  const double frame_height = frame.top + frame.bottom;
  const double width = restored_length(start.width, kMinWidth, area.rect.width - frame_width);
  const double height = restored_length(start.height, kMinHeight, area.rect.height - frame_height);
  return {restored_coordinate(start.x, area.rect.x, area.rect.width, width + frame_width),
          restored_coordinate(start.y, area.rect.y, area.rect.height, height + frame_height), width, height};
}

}  // namespace quillet::docking
