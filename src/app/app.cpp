#include "app/app.hpp"

#include <iostream>

#include "docking/dock_state.hpp"
#include "docking/reactions.hpp"
#include "platform/linux/autostart_entry.hpp"
#include "platform/linux/tray.hpp"
#include "platform/linux/web_shell.hpp"
#include "shell/app_config.hpp"
#include "shell/commands.hpp"
#include "shell/dispatcher.hpp"
#include "shell/setup_step.hpp"
#include "shell/tray_reaction.hpp"
#include "shell/window_commands.hpp"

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
  platform::xdg::DesktopAutostartStore autostart_store;
  startup::Autostart autostart(autostart_store, platform::xdg::running_executable);

  if (auto display = platform::gtk::open_display(); !display) return start_failure(display.error());

  // The handlers are bound before the window exists; they reach it through the shell.
  platform::gtk::WebShell* shell_ref = nullptr;
  platform::gtk::WindowEventHandlers handlers{
      .size_changed = [&] { docking::react_to_size_change(shell_ref->window(), shell_ref->events(), dock); },
      .moved = [&] { docking::react_to_move(shell_ref->window(), dock); },
      .close_requested = [&] { return shell::on_close_requested(dock, shell_ref->events()); },
  };
  platform::gtk::WebShell web_shell(config, dispatcher, std::move(handlers));
  shell_ref = &web_shell;
  shell::register_commands(dispatcher, {config, web_shell.window(), web_shell.events(), dock, autostart});

  if (auto created = web_shell.create_window(); !created) return start_failure(created.error());

  // Looked up on every use: the tray may still report a click while the window is going away.
  auto main_window = [&]() -> platform::Window* {
    return platform::gtk::find_window(config.window.label) != nullptr ? &web_shell.window() : nullptr;
  };
  // Declared after the shell, so the icon leaves the notification area before the window goes.
  std::unique_ptr<platform::gtk::Tray> tray;
  auto set_up = shell::set_up(main_window(), [&]() -> Status {
    auto built = platform::gtk::build_tray(config, [&](const shell::TrayEvent& event) {
      shell::on_tray_event(event, main_window(), dock, web_shell.events());
    });
    if (!built) return fail(built.error());
    tray = std::move(*built);
    return {};
  });
  if (!set_up) return start_failure(set_up.error());
  web_shell.run();
  return 0;
}

}  // namespace quillet
