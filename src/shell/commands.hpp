#pragma once

#include "docking/dock_state.hpp"
#include "platform/clock.hpp"
#include "platform/event_sink.hpp"
#include "platform/file_access.hpp"
#include "platform/paths.hpp"
#include "platform/window.hpp"
#include "shell/dispatcher.hpp"
#include "startup/autostart.hpp"

namespace quillet::shell {

// What the command bodies work on besides the page's arguments.
struct CommandContext {
  platform::Window& window;
  platform::EventSink& events;
  docking::SharedDockState& dock;
  const startup::Autostart& autostart;
  const platform::Clock& clock;
  const platform::FileAccess& files;
  // The history file is found afresh on every call: nothing of it is kept between commands.
  platform::DataDirQuery data_dir;
};

// The program's command table: every command the page may call, by name. Fails when
// `dispatcher` holds a command of one of these names already.
Status register_commands(Dispatcher& dispatcher, CommandContext context);

}  // namespace quillet::shell
