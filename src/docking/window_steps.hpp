#pragma once

#include <functional>
#include <initializer_list>
#include <string_view>

#include "core/result.hpp"

namespace quillet::docking {

// One window operation of a reshaping sequence, with the text its failure is reported under
// (followed by the window's own reason).
struct WindowStep {
  std::string_view failure_prefix;
  std::function<Status()> operation;
};

// Runs the steps in order and stops at the first that fails. Nothing done before is undone:
// the window keeps every change that succeeded.
Status run_window_steps(std::initializer_list<WindowStep> steps);

}  // namespace quillet::docking
