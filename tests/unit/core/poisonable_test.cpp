/*
 * Checks which events mark a lock-guarded value as poisoned. An exception that leaves a guard's
 * scope does so, while a normal release, an exception handled under the guard, and a guard taken
 * and dropped during another exception's unwinding do not.
 */
#include "core/poisonable.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillet {
namespace {

TEST(Poisonable, StaysCleanAfterNormalUse) {
  Poisonable<int> value(1);
  {
    auto guard = value.lock();
    *guard = 2;
  }
  auto guard = value.lock();
  EXPECT_FALSE(guard.poisoned());
  EXPECT_EQ(*guard, 2);
}

TEST(Poisonable, ExceptionLeavingTheHolderPoisonsForGood) {
  Poisonable<int> value(1);
  EXPECT_THROW(
      {
        auto guard = value.lock();
        *guard = 5;
        throw std::runtime_error("holder failed");
      },
      std::runtime_error);
  // Still admits callers, and what was written stays.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The second pass shows that locking and releasing once does not clear the mark.
    auto guard = value.lock();
    EXPECT_TRUE(guard.poisoned());
    EXPECT_EQ(*guard, 5);
  }
}

TEST(Poisonable, ExceptionCaughtInsideTheHolderDoesNotPoison) {
  Poisonable<int> value(1);
  {
    auto guard = value.lock();
    try {
      throw std::runtime_error("handled");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_FALSE(value.lock().poisoned());
}

TEST(Poisonable, GuardTakenDuringUnwindingOfAnotherExceptionDoesNotPoisonByItself) {
  Poisonable<int> value(1);
  struct ReadsOnUnwind {
    Poisonable<int>& value;
    // An exception is already in flight when this guard is taken and still in flight when it goes,
    // so merely testing for one at release would poison the value.
    ~ReadsOnUnwind() { (void)*value.lock(); }
  };
  try {
    ReadsOnUnwind reader{value};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(value.lock().poisoned());
}

}  // namespace
}  // namespace quillet
