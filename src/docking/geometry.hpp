#pragma once

#include <optional>

#include "core/app_config.hpp"
#include "docking/dock_state.hpp"
#include "platform/window.hpp"

namespace quillet::docking {

// Every docking length is in logical pixels.
inline constexpr double kIconSize = 56;
inline constexpr double kIconMargin = 8;  // the icon's least distance to each edge of the work area
inline constexpr double kMinWidth = kAppConfig.window.min_width;
inline constexpr double kMinHeight = kAppConfig.window.min_height;
inline constexpr double kDefaultWidth = kAppConfig.window.width;
inline constexpr double kDefaultHeight = kAppConfig.window.height;
inline constexpr double kDefaultRightGap = 20;
inline constexpr double kDefaultTopGap = 20;

// The work area of the window's monitor in logical pixels, with the monitor's scale factor
// that turned its physical values into these.
struct LogicalWorkArea {
  platform::Rect rect;
  double scale = 1.0;

  friend bool operator==(const LogicalWorkArea&, const LogicalWorkArea&) = default;
};

// A scale factor that is not a positive finite number counts as 1.0, like a monitor whose
// density is unknown, so no later division yields an infinity or NaN.
LogicalWorkArea logical_work_area(const platform::Monitor& monitor);

// The logical work area of the monitor the window is on now; nullopt when the window is on
// no monitor; the window's error text when the query fails.
Result<std::optional<LogicalWorkArea>> window_work_area(platform::Window& window);
// The same for the collapse and the expand, which cannot go on without a monitor: a failed
// query and no monitor at all are both errors, with the texts the page receives.
Result<LogicalWorkArea> required_work_area(platform::Window& window);

platform::Point to_logical(platform::Point physical, double scale);
platform::FrameExtents to_logical(const platform::FrameExtents& physical, double scale);

// Where the icon goes: the candidate pulled to at least kIconMargin inside the work area.
// On a work area too small for that (under 72 pixels across), the icon is centred on that
// axis instead, never starting before the work area.
platform::Point place_icon(platform::Point candidate, const LogicalWorkArea& area);

// Where the expanded window comes back: the saved geometry (or the default one near the
// right edge) cut to the work area and pulled inside it, together with the frame the
// decorated window wears, so no edge of the frame reaches past the work area (onto a panel or
// off the screen). The position is the frame's corner, the size the one Window::size()
// measures. The size never drops below the least expanded size, which the window enforces
// anyway; on a work area smaller than that, the window sits at the work area's top-left
// corner so its title bar stays reachable.
DockRect restore_geometry(const std::optional<DockRect>& saved, const LogicalWorkArea& area,
                          const platform::FrameExtents& frame);

}  // namespace quillet::docking
