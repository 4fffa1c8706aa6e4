#pragma once

#include <string_view>

namespace quillet::platform {

// Delivers a named event, without data, to every listener on the page. Emitting never
// fails from the caller's point of view: an event that cannot be delivered is dropped.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event) = 0;
};

}  // namespace quillet::platform

namespace quillet::events {

inline constexpr std::string_view kDockCollapsed = "dock-collapsed";
inline constexpr std::string_view kDockExpanded = "dock-expanded";
inline constexpr std::string_view kDockCollapseFailed = "dock-collapse-failed";
inline constexpr std::string_view kTrayExpandRequested = "tray-expand-requested";
inline constexpr std::string_view kCloseChoiceRequested = "close-choice-requested";

}  // namespace quillet::events
