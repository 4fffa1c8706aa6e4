#include "app/app.hpp"

#include <iostream>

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

int start_failure(std::string_view reason) {
  std::cerr << "error while running Quillet: " << reason << '\n';
  return kExitStartFailure;
}

}  // namespace

int run() {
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
  if (!built) return start_failure(built.error());
  system = built->get();

  startup::Autostart autostart(system->autostart_store(), system->executable_path());
  auto registered = shell::register_commands(
      dispatcher, {system->window(), system->events(), dock, autostart, system->clock(), system->files(), system->data_dir()});
  if (!registered) return start_failure(registered.error());

  if (auto created = system->create_window(); !created) return start_failure(created.error());

  auto set_up = shell::set_up(system->live_window(), [&] {
    return system->start_tray([&](const platform::TrayEvent& event) {
      shell::on_tray_event(event, system->live_window(), dock, system->events());
    });
  });
  if (!set_up) return start_failure(set_up.error());
  if (auto ran = system->run(); !ran) return start_failure(ran.error());
  return 0;
}

}  // namespace quillet
