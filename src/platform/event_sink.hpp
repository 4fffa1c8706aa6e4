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
