/*
 * Binds the page's command names to the history, docking, window and autostart functions. Bodies
 * that take arguments check them before they act, so a refused call changes nothing; then they
 * turn the function's outcome into JSON text or pass its error text on. Exceptions are left to the
 * dispatcher, which guards the whole call.
 */
#include "shell/commands.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "docking/collapse.hpp"
#include "docking/expand.hpp"
#include "history/draft.hpp"
#include "history/line_format.hpp"
#include "history/store.hpp"
#include "json/json_writer.hpp"
#include "shell/window_commands.hpp"

namespace quillet::shell {

namespace {

// Success becomes the JSON text null, so the answer is valid JSON even for a command with nothing
// to report.
CommandResult no_result(const Status& status) {
  if (!status) return fail(status.error());
  return std::string(json::null);
}

// The test asks whether the call failed, not what it answered: a successful false goes on to
// become the JSON text false.
CommandResult boolean_result(const Result<bool>& answer) {
  if (!answer) return fail(answer.error());
  return std::string(json::boolean(*answer));
}

// The records go in as they are: a whole listing can take tens of megabytes.
std::string update_result(const history::HistoryUpdate& update) {
  // The mark is quoted here, but the items are spliced in raw and have to be a complete JSON
  // value, brackets included: items `[]` with limit 5 end the text as `"items":[],"limit":5}`.
  const std::string head = R"({"mark":)" + json::quoted(update.mark) + R"(,"whole":)" +
                           std::string(json::boolean(update.whole)) + R"(,"items":)";
  const std::string tail = R"(,"limit":)" + std::to_string(update.limit) + "}";
  std::string result;
  // Reserving the exact sum keeps the appends from reallocating and copying a large listing again.
  result.reserve(head.size() + update.items.size() + tail.size());
  result.append(head).append(update.items).append(tail);
  return result;
}

}  // namespace

// The bodies capture copies of `context`, yet the copies refer to the same window, events, dock,
// autostart, clock and files, which therefore have to outlive the dispatcher.
Status register_commands(Dispatcher& dispatcher, CommandContext context) {
  const std::pair<std::string_view, CommandBody> commands[] = {
      {"save_snapshot",
       [context](const Arguments& args) -> CommandResult {
         auto value = args.value("payload");
         if (!value) return fail(value.error());
         auto payload = history::decode_snapshot_payload(*value);
         // The decoder's own error is dropped; the page is told the expected shape instead.
         if (!payload) return fail(args.invalid("payload", history::kPayloadShape));
         auto item = history::save_snapshot(context.files, context.data_dir(), *payload, context.clock);
         if (!item) return fail(item.error());
         return history::encode_history_line(*item);
       }},
      {"list_history",
       [context](const Arguments&) -> CommandResult {
         return history::list_history(context.files, context.data_dir());
       }},
      {"list_history_since",
       [context](const Arguments& args) -> CommandResult {
         auto mark = args.string("mark");
         if (!mark) return fail(mark.error());
         auto update = history::list_history_since(context.files, context.data_dir(), *mark);
         if (!update) return fail(update.error());
         return update_result(*update);
       }},
      {"save_draft",
       [context](const Arguments& args) -> CommandResult {
         auto content = args.string("content");
         if (!content) return fail(content.error());
         return no_result(history::save_draft(context.files, context.data_dir(), *content));
       }},
      {"read_draft",
       [context](const Arguments&) -> CommandResult {
         auto draft = history::read_draft(context.files, context.data_dir());
         if (!draft) return fail(draft.error());
         return json::quoted(*draft);
       }},
      {"set_pinned",
       [context](const Arguments& args) -> CommandResult {
         auto pinned = args.boolean("pinned");
         if (!pinned) return fail(pinned.error());
         return no_result(set_pinned(context.window, *pinned));
       }},
      {"close_app", [context](const Arguments&) { return no_result(close_app(context.window, context.dock)); }},
      // The page names an edge, but every edge gives the same floating icon.
      {"collapse_to_edge",
       [context](const Arguments& args) -> CommandResult {
         // Any string passes, but a missing, null or non-string edge is still refused before the
         // window is touched.
         if (auto edge = args.string("edge"); !edge) return fail(edge.error());
         return no_result(docking::collapse(context.window, context.events, context.dock));
       }},
      {"expand_from_edge",
       [context](const Arguments&) { return no_result(docking::expand(context.window, context.events, context.dock)); }},
      {"get_autostart_enabled", [context](const Arguments&) { return boolean_result(context.autostart.enabled()); }},
      {"set_autostart_enabled",
       [context](const Arguments& args) -> CommandResult {
         auto enabled = args.boolean("enabled");
         if (!enabled) return fail(enabled.error());
         return boolean_result(context.autostart.set_enabled(*enabled));
       }},
  };
  for (const auto& [name, body] : commands) {
    // Stops at the first name already taken; the commands added before it stay registered.
    if (auto added = dispatcher.add(std::string(name), body); !added) return added;
  }
  return {};
}

}  // namespace quillet::shell
