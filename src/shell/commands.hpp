#pragma once

#include "docking/dock_state.hpp"
#include "platform/events.hpp"
#include "platform/window.hpp"
#include "shell/app_config.hpp"
#include "shell/dispatcher.hpp"
#include "startup/autostart.hpp"

namespace quillet::shell {

// What the command bodies work on besides the page's arguments.
struct CommandContext {
  const AppConfig& config;
  platform::Window& window;
  platform::EventSink& events;
  docking::SharedDockState& dock;
  const startup::Autostart& autostart;
};

// The program's command table: every command the page may call, by name.
void register_commands(Dispatcher& dispatcher, CommandContext context);

}  // namespace quillet::shell
