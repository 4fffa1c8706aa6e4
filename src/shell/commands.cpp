#include "shell/commands.hpp"

#include "json/json_writer.hpp"
#include "shell/window_commands.hpp"

namespace quillet::shell {

namespace {

CommandResult no_result(const Status& status) {
  if (!status) return fail(status.error());
  return std::string(json::null);
}

}  // namespace

void register_commands(Dispatcher& dispatcher, CommandContext context) {
  dispatcher.add("set_pinned", [context](const Arguments& args) -> CommandResult {
    auto pinned = args.boolean("pinned");
    if (!pinned) return fail(pinned.error());
    return no_result(set_pinned(context.window, *pinned));
  });
  dispatcher.add("close_app", [context](const Arguments&) -> CommandResult {
    return no_result(close_app(context.window, context.dock));
  });
}

}  // namespace quillet::shell
