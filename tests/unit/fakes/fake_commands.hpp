#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/app_config.hpp"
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
    shell::register_commands(dispatcher, {kAppConfig, window, events, dock, autostart, clock, files, [] {
                                            return Result<std::filesystem::path>(fail("no data folder in this test"));
                                          }});
  }
  FakeCommands(const FakeCommands&) = delete;
  FakeCommands& operator=(const FakeCommands&) = delete;

  Result<std::string> call(std::string_view message) const { return dispatcher.dispatch_message(message); }
};

}  // namespace quillet::testing
