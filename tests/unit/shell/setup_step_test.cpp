/*
 * Checks the order of set_up(): first the window's taskbar button, then the tray, with the first
 * failure ending the step and becoming its result. A null window skips the taskbar part.
 */
#include "shell/setup_step.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_window.hpp"

namespace quillet::shell {
namespace {

using testing::FakeWindow;

TEST(SetupStep, TaskbarButtonThenTrayStoppingAtTheFirstFailure) {
  struct Case {
    const char* name;
    bool has_window;
    bool taskbar_fails;
    bool tray_fails;
    bool tray_built;
    const char* error;  // null: success
  };
  const Case cases[] = {
      {"both succeed", true, false, false, true, nullptr},
      {"taskbar failure stops before the tray", true, true, false, false, "set_taskbar_visible failed"},
      {"tray failure is the step's failure", true, false, true, true, "no tray"},
      {"no window: tray only", false, false, false, true, nullptr},
  };
  for (const Case& c : cases) {
    FakeWindow window;
    if (c.taskbar_fails) window.failing = {"set_taskbar_visible"};
    // Set by the callback before it can fail, so it tells whether the tray was attempted, not
    // whether it succeeded.
    bool tray_built = false;
    auto result = set_up(c.has_window ? &window : nullptr, [&]() -> Status {
      tray_built = true;
      if (c.tray_fails) return fail("no tray");
      return {};
    });

    EXPECT_EQ(tray_built, c.tray_built) << c.name;
    if (c.error == nullptr) {
      EXPECT_TRUE(result) << c.name;
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), c.error) << c.name;
    }
    if (c.has_window) {
      // Holds for the taskbar failure too, as the fake window records an operation even when it is
      // told to fail it.
      EXPECT_EQ(window.operations, std::vector<std::string>{"set_taskbar_visible"}) << c.name;
    }
  }
}

}  // namespace
}  // namespace quillet::shell
