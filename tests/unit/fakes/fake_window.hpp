#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/events.hpp"
#include "platform/window.hpp"

namespace quillet::testing {

// A window that records every operation by name and fails the ones it is told to, with the
// text "<operation> failed". Readings come from the public fields.
class FakeWindow final : public platform::Window {
 public:
  std::optional<platform::Monitor> monitor = platform::Monitor{{0, 0, 1920, 1040}, 1.0};
  platform::Point position{100, 100};
  platform::Size window_size{900, 620};
  bool minimized = false;
  bool on_top = true;

  std::set<std::string> failing;
  std::vector<std::string> operations;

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
  Status set_min_size(platform::Size) override { return record("set_min_size"); }
  Status set_decorated(bool) override { return record("set_decorated"); }
  Status set_resizable(bool) override { return record("set_resizable"); }
  Status set_maximizable(bool) override { return record("set_maximizable"); }
  Status set_taskbar_visible(bool) override { return record("set_taskbar_visible"); }
  Status unminimize() override {
    auto ok = record("unminimize");
    if (ok) minimized = false;
    return ok;
  }
  Status show() override { return record("show"); }
  Status set_size(platform::Size logical) override {
    auto ok = record("set_size");
    if (ok) window_size = {logical.width * scale(), logical.height * scale()};
    return ok;
  }
  Status set_outer_position(platform::Point logical) override {
    auto ok = record("set_outer_position");
    if (ok) position = {logical.x * scale(), logical.y * scale()};
    return ok;
  }
  Status focus() override { return record("focus"); }
  Status set_always_on_top(bool value) override {
    auto ok = record("set_always_on_top");
    if (ok) on_top = value;
    return ok;
  }
  Status request_close() override { return record("request_close"); }

 private:
  double scale() const { return monitor ? monitor->scale_factor : 1.0; }
  Status record(const std::string& operation) {
    operations.push_back(operation);
    if (failing.contains(operation)) return fail(operation + " failed");
    return {};
  }
};

class RecordingEvents final : public platform::EventSink {
 public:
  std::vector<std::string> emitted;
  void emit(std::string_view event) override { emitted.emplace_back(event); }
};

}  // namespace quillet::testing
