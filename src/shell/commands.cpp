#include "shell/commands.hpp"

#include "docking/collapse.hpp"
#include "docking/expand.hpp"
#include "history/line_format.hpp"
#include "history/store.hpp"
#include "json/json_writer.hpp"
#include "shell/window_commands.hpp"

namespace quillet::shell {

namespace {

CommandResult no_result(const Status& status) {
  if (!status) return fail(status.error());
  return std::string(json::null);
}

CommandResult boolean_result(const Result<bool>& answer) {
  if (!answer) return fail(answer.error());
  return std::string(json::boolean(*answer));
}

}  // namespace

void register_commands(Dispatcher& dispatcher, CommandContext context) {
  dispatcher.add("save_snapshot", [context](const Arguments& args) -> CommandResult {
    auto value = args.value("payload");
    if (!value) return fail(value.error());
    auto payload = history::decode_snapshot_payload(*value);
    if (!payload) return fail(args.invalid("payload", history::kPayloadShape));
    auto item = history::save_snapshot(context.files, context.data_dir(), *payload, context.clock);
    if (!item) return fail(item.error());
    return history::encode_history_line(*item);
  });
  dispatcher.add("list_history", [context](const Arguments&) -> CommandResult {
    auto items = history::list_history(context.files, context.data_dir());
    if (!items) return fail(items.error());
    return history::encode_history_array(*items);
  });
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
  dispatcher.add("get_autostart_enabled", [context](const Arguments&) -> CommandResult {
    return boolean_result(context.autostart.enabled());
  });
  dispatcher.add("set_autostart_enabled", [context](const Arguments& args) -> CommandResult {
    auto enabled = args.boolean("enabled");
    if (!enabled) return fail(enabled.error());
    return boolean_result(context.autostart.set_enabled(*enabled));
  });
}

}  // namespace quillet::shell
