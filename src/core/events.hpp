#pragma once

#include <string_view>

// The events the page listens to, without data.
namespace quillet::events {

inline constexpr std::string_view kDockCollapsed = "dock-collapsed";
inline constexpr std::string_view kDockExpanded = "dock-expanded";
inline constexpr std::string_view kDockCollapseFailed = "dock-collapse-failed";
inline constexpr std::string_view kTrayExpandRequested = "tray-expand-requested";
inline constexpr std::string_view kCloseChoiceRequested = "close-choice-requested";
// The program is about to end: the page stores what it still holds. Answered when done.
inline constexpr std::string_view kQuitting = "quitting";

}  // namespace quillet::events
