#pragma once

#include <stdexcept>

#include "docking/poisonable.hpp"

namespace quillet::testing {

// Poisons the lock the way a failing holder would: an exception leaves while it is held.
template <class T>
void poison(Poisonable<T>& value) {
  try {
    auto guard = value.lock();
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
}

}  // namespace quillet::testing
