#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event_sink.hpp"
#include "platform/window.hpp"

namespace quillet::testing {

// A window that records every operation by name, with its arguments, and fails the ones it
// is told to, with the text "<operation> failed". Readings come from the public fields.
class FakeWindow final : public platform::Window {
 public:
  std::optional<platform::Monitor> monitor = platform::Monitor{{0, 0, 1920, 1040}, 1.0};
  platform::Point position{100, 100};
  platform::Size window_size{900, 620};
  bool minimized = false;
  platform::FrameExtents frame;  // of the decorated window, physical pixels
  bool on_top = true;

  std::set<std::string> failing;
  // Fails only the call that lands at this index of `operations`, for an operation that runs
  // more than once in a sequence.
  std::optional<std::size_t> failing_call;
  std::vector<std::string> operations;
  // The arguments of each entry of `operations` (booleans as 0 or 1; none for readings).
  std::vector<std::vector<double>> arguments;
  // Runs after every successful move, where a real window would deliver its move event.
  std::function<void()> after_move;

  Result<std::optional<platform::Monitor>> current_monitor() override {
    if (auto ok = record("current_monitor"); !ok) return fail(ok.error());
    return monitor;
  }
  Result<platform::Point> outer_position() override {
    if (auto ok = record("outer_position"); !ok) return fail(ok.error());
    return position;
  }
  Result<platform::Size> size() override {
    if (auto ok = record("size"); !ok) return fail(ok.error());
    return window_size;
  }
  Result<bool> is_minimized() override {
    if (auto ok = record("is_minimized"); !ok) return fail(ok.error());
    return minimized;
  }
  platform::FrameExtents decorated_frame() override { return frame; }
  Status set_min_size(platform::Size logical) override {
    return record("set_min_size", {logical.width, logical.height});
  }
  Status set_decorated(bool value) override { return record("set_decorated", {flag(value)}); }
  Status set_resizable(bool value) override { return record("set_resizable", {flag(value)}); }
  Status set_maximizable(bool value) override { return record("set_maximizable", {flag(value)}); }
  Status set_taskbar_visible(bool value) override { return record("set_taskbar_visible", {flag(value)}); }
  Status unminimize() override {
    auto ok = record("unminimize");
    if (ok) minimized = false;
    return ok;
  }
  Status show() override { return record("show"); }
  Status set_size(platform::Size logical) override {
    auto ok = record("set_size", {logical.width, logical.height});
    if (ok) window_size = {logical.width * scale(), logical.height * scale()};
    return ok;
  }
  Status set_outer_position(platform::Point logical) override {
    auto ok = record("set_outer_position", {logical.x, logical.y});
    if (ok) position = {logical.x * scale(), logical.y * scale()};
    if (ok && after_move) after_move();
    return ok;
  }
  Status focus() override { return record("focus"); }
  Status set_always_on_top(bool value) override {
    auto ok = record("set_always_on_top", {flag(value)});
    if (ok) on_top = value;
    return ok;
  }
  Status request_close() override { return record("request_close"); }

  // The arguments of the last call of `operation`; empty when it never ran.
  std::vector<double> last_arguments(std::string_view operation) const {
    for (std::size_t i = operations.size(); i-- > 0;) {
      if (operations[i] == operation) return arguments[i];
    }
    return {};
  }

 private:
  static double flag(bool value) { return value ? 1.0 : 0.0; }
  double scale() const { return monitor ? monitor->scale_factor : 1.0; }
  Status record(const std::string& operation, std::vector<double> values = {}) {
    const bool fails = failing.contains(operation) || failing_call == operations.size();
    operations.push_back(operation);
    arguments.push_back(std::move(values));
    if (fails) return fail(operation + " failed");
    return {};
  }
};

class RecordingEvents final : public platform::EventSink {
 public:
  std::vector<std::string> emitted;
  void emit(std::string_view event) override { emitted.emplace_back(event); }
};

}  // namespace quillet::testing
