#include "shell/commands.hpp"

#include "docking/collapse.hpp"
#include "docking/expand.hpp"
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
  // The page names an edge, but every edge gives the same floating icon.
  dispatcher.add("collapse_to_edge", [context](const Arguments& args) -> CommandResult {
    if (auto edge = args.string("edge"); !edge) return fail(edge.error());
    return no_result(docking::collapse(context.window, context.events, context.dock));
  });
  dispatcher.add("expand_from_edge", [context](const Arguments&) -> CommandResult {
    return no_result(docking::expand(context.window, context.events, context.dock));
  });
}

}  // namespace quillet::shell
