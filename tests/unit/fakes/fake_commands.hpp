#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "docking/dock_state.hpp"
#include "fakes/fake_autostart_store.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/fake_window.hpp"
#include "platform/file_access.hpp"
#include "shell/commands.hpp"
#include "shell/dispatcher.hpp"
#include "startup/autostart.hpp"

namespace quillet::testing {

// No file can be opened: the command tables that use this never reach the history.
class NoFiles final : public platform::FileAccess {
 public:
  Result<std::unique_ptr<platform::File>> open_for_append(const std::filesystem::path&) const override {
    return none();
  }
  Result<std::unique_ptr<platform::File>> open_for_reading(const std::filesystem::path&) const override {
    return none();
  }
  Status create_folders(const std::filesystem::path&) const override { return none(); }

 private:
  static std::unexpected<std::string> none() { return fail("no files in this test"); }
};

// The program's command table over fakes: a window, the page's events, a sign-in store, a
// program installed at /opt/Quillet/quillet, a fixed clock and no data folder. Set the fakes'
// failures before calling.
struct FakeCommands {
  FakeWindow window;
  RecordingEvents events;
  docking::SharedDockState dock;
  FakeStore store;
  startup::Autostart autostart{store, [] { return Result<std::string>("/opt/Quillet/quillet"); }};
  FakeClock clock{at_millis(0)};
  NoFiles files;
  shell::Dispatcher dispatcher;

  FakeCommands() {
    auto registered = shell::register_commands(dispatcher, {window, events, dock, autostart, clock, files, no_data_dir});
    EXPECT_TRUE(registered.has_value()) << registered.error();
  }
  FakeCommands(const FakeCommands&) = delete;
  FakeCommands& operator=(const FakeCommands&) = delete;

  Result<std::string> call(std::string_view message) const { return dispatcher.dispatch_message(message); }

 private:
  static Result<std::filesystem::path> no_data_dir() { return fail("no data folder in this test"); }
};

}  // namespace quillet::testing
