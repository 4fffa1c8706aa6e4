#include "app/app.hpp"

#include <csignal>

#include "core/app_config.hpp"
#include "docking/dock_state.hpp"
#include "docking/reactions.hpp"
#include "platform/platform.hpp"
#include "shell/commands.hpp"
#include "shell/dispatcher.hpp"
#include "shell/setup_step.hpp"
#include "shell/tray_reaction.hpp"
#include "shell/window_commands.hpp"
#include "startup/autostart.hpp"

namespace quillet {

namespace {

// Assembles the program and runs it until the window has closed; fails with the reason when
// it cannot start. Whatever was built is gone again when it returns, so nothing of a failed
// start (window, tray icon) is left behind while the user reads why. `ending_signal` is the
// signal that asked the program to end, or 0.
Status assemble_and_run(int& ending_signal) {
  const AppConfig& config = kAppConfig;
  docking::SharedDockState dock;
  shell::Dispatcher dispatcher;

  // The handlers are bound before the window exists; they reach it through the platform.
  platform::Platform* system = nullptr;
  platform::WindowEventHandlers handlers{
      .size_changed = [&] { docking::react_to_size_change(system->window(), system->events(), dock); },
      .moved = [&] { docking::react_to_move(system->window(), dock); },
      .close_requested = [&] { return shell::on_close_requested(dock, system->events()); },
  };
  auto built = platform::make_platform(
      config, [&](std::string_view message) { return dispatcher.dispatch_message(message); }, std::move(handlers));
  if (!built) return fail(built.error());
  system = built->get();

  startup::Autostart autostart(system->autostart_store(), system->executable_path());
  auto registered = shell::register_commands(
      dispatcher, {system->window(), system->events(), dock, autostart, system->clock(), system->files(), system->data_dir()});
  if (!registered) return registered;

  if (auto created = system->create_window(); !created) return created;

  auto set_up = shell::set_up(system->live_window(), [&] {
    return system->start_tray([&](const platform::TrayEvent& event) {
      shell::on_tray_event(event, system->live_window(), dock, system->events());
    });
  });
  if (!set_up) return set_up;
  auto ran = system->run();
  ending_signal = system->ending_signal();
  return ran;
}

}  // namespace

int run() {
  int ending_signal = 0;
  if (auto ran = assemble_and_run(ending_signal); !ran) {
    platform::report_start_failure(ran.error());
    return kExitStartFailure;
  }
  // Asked to end by a signal, the program ends by it, as it would have had it not stored the
  // page's last words first: whoever sent it sees the usual outcome.
  if (ending_signal != 0) {
    std::signal(ending_signal, SIG_DFL);
    std::raise(ending_signal);
  }
  return 0;
}

}  // namespace quillet
