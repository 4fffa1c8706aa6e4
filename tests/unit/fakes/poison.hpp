#pragma once

#include <stdexcept>

#include "core/poisonable.hpp"

namespace quillet::testing {

// Leaves `value` poisoned the way production code would: a holder of its lock fails.
template <class T>
void poison(Poisonable<T>& value) {
  try {
    auto guard = value.lock();
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
}

}  // namespace quillet::testing
