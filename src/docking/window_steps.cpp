/*
 * Calls each window operation only after the one before it succeeded, and reports a failure as
 * prefix plus reason.
 */
#include "docking/window_steps.hpp"

#include <string>

namespace quillet::docking {

Status run_window_steps(std::initializer_list<WindowStep> steps) {
  for (const WindowStep& step : steps) {
    if (auto ok = step.operation(); !ok) return fail(std::string(step.failure_prefix) + ok.error());
  }
  return {};
}

}  // namespace quillet::docking
