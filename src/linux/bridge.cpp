#include "linux/bridge.hpp"

#include <charconv>
#include <utility>

#include "json/json_writer.hpp"
#include "linux/page_text.hpp"

namespace quillet::gtk {

namespace {

constexpr char kCommandHandler[] = "quillet";
constexpr char kServiceHandler[] = "quilletShell";
constexpr char kInjectedApi[] = "/local/quillet/bridge/bridge.js";
// Stands in the injected script for the main frame's key.
constexpr std::string_view kFrameKeyMark = "@FRAME_KEY@";

// A script message copies and converts its text several times on each side, which costs more
// than a fetch from the page's own scheme once an answer reaches a few hundred kilobytes (a
// long history, a large text). Such an answer is replied as a number, and the page fetches it
// from kLargeAnswerPath followed by that number.
constexpr std::size_t kLargeAnswerBytes = 256 * 1024;
constexpr std::string_view kLargeAnswerPath = "/answers/";

std::string read_injected_api(std::string_view frame_key) {
  g_autoptr(GBytes) bytes = g_resources_lookup_data(kInjectedApi, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string api(data, size);
  if (auto mark = api.find(kFrameKeyMark); mark != std::string::npos) api.replace(mark, kFrameKeyMark.size(), frame_key);
  return api;
}

std::string random_key() {
  g_autofree char* key = g_uuid_string_random();
  return key;
}

}  // namespace

Bridge::Bridge(platform::MessageHandler handle_message, WindowServices services, std::string origin)
    : handle_message_(std::move(handle_message)),
      services_(std::move(services)),
      origin_(std::move(origin)),
      frame_key_(random_key()) {}

void Bridge::attach(WebKitUserContentManager* manager, WebKitWebView* view) {
  view_ = view;
  const std::string api = read_injected_api(frame_key_);
  WebKitUserScript* script =
      webkit_user_script_new(api.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                             nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  g_signal_connect(manager, "script-message-with-reply-received::quillet", G_CALLBACK(on_command), this);
  g_signal_connect(manager, "script-message-with-reply-received::quilletShell", G_CALLBACK(on_service), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kCommandHandler, nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kServiceHandler, nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

bool Bridge::showing_own_origin() const {
  const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
  return uri != nullptr && g_str_has_prefix(uri, (origin_ + "/").c_str());
}

Result<std::string> Bridge::answer(std::string_view message) const { return handle_message_(message); }

void Bridge::serve(std::string_view service, const ServiceReply& reply) const {
  auto found = services_.find(service);
  if (found == services_.end()) {
    reply(fail("bridge: no such window service"));
    return;
  }
  found->second(reply);
}

// A large answer is fetched as UTF-8, whose decoder in the page puts U+FFFD in place of what
// is no UTF-8, as page_text does for the others.
void Bridge::answer_with(JSCContext* context, WebKitScriptMessageReply* reply, Result<std::string> result) {
  if (!result) {
    webkit_script_message_reply_return_error_message(reply, page_text(result.error()).c_str());
    return;
  }
  if (result->size() < kLargeAnswerBytes) {
    g_autoptr(JSCValue) answer = jsc_value_new_string(context, page_text(*result).c_str());
    webkit_script_message_reply_return_value(reply, answer);
    return;
  }
  const std::uint64_t number = next_large_answer_++;
  large_answers_.insert_or_assign(number, std::move(*result));
  g_autoptr(JSCValue) answer = jsc_value_new_number(context, static_cast<double>(number));
  webkit_script_message_reply_return_value(reply, answer);
}

std::optional<std::string> Bridge::take_large_answer(std::string_view path) {
  if (!path.starts_with(kLargeAnswerPath)) return std::nullopt;
  path.remove_prefix(kLargeAnswerPath.size());
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(path.data(), path.data() + path.size(), number);
  if (error != std::errc() || end != path.data() + path.size()) return std::nullopt;
  auto found = large_answers_.find(number);
  if (found == large_answers_.end()) return std::nullopt;
  std::string answer = std::move(found->second);
  large_answers_.erase(found);
  return answer;
}

// The page's reply, kept until the service answers, which may be after this call has returned.
ServiceReply Bridge::kept_reply(JSCContext* context, WebKitScriptMessageReply* reply) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  return [this, context, reply](const Result<std::string>& result) {
    answer_with(context, reply, result);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  };
}

std::optional<std::string> Bridge::accepted(JSCValue* value, WebKitScriptMessageReply* reply) const {
  if (!showing_own_origin()) {
    webkit_script_message_reply_return_error_message(reply, "bridge: calls are answered only for the program's own page");
    return std::nullopt;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "bridge: malformed message: expected a JSON text");
    return std::nullopt;
  }
  g_autofree char* text = jsc_value_to_string(value);
  std::string_view message(text);
  if (!message.starts_with(frame_key_)) {
    webkit_script_message_reply_return_error_message(reply, "bridge: calls are answered only from the page's main frame");
    return std::nullopt;
  }
  return std::string(message.substr(frame_key_.size()));
}

gboolean Bridge::on_command(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer self) {
  auto& bridge = *static_cast<Bridge*>(self);
  if (auto message = bridge.accepted(value, reply)) {
    bridge.answer_with(jsc_value_get_context(value), reply, bridge.answer(*message));
  }
  return TRUE;
}

gboolean Bridge::on_service(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer self) {
  auto& bridge = *static_cast<Bridge*>(self);
  if (auto service = bridge.accepted(value, reply)) {
    bridge.serve(*service, bridge.kept_reply(jsc_value_get_context(value), reply));
  }
  return TRUE;
}

void Bridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto& bridge = *static_cast<Bridge*>(self);
  if (event == WEBKIT_LOAD_STARTED) {
    bridge.page_ready_ = false;
    // A page that goes will never fetch what was kept for it.
    bridge.large_answers_.clear();
  } else if (event == WEBKIT_LOAD_FINISHED && bridge.showing_own_origin()) {
    bridge.page_ready_ = true;
    for (const auto& pending : std::exchange(bridge.pending_events_, {})) bridge.deliver(pending);
  }
}

void Bridge::emit(std::string_view event) {
  if (!page_ready_) {
    pending_events_.emplace_back(event);
    return;
  }
  deliver(event);
}

void Bridge::deliver(std::string_view event) {
  const std::string script = "window.quillet.__deliver(" + json::quoted(event) + ")";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace quillet::gtk
