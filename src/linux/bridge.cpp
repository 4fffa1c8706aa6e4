/*
 * Carries text between the web page and the program in both directions. A page message first
 * passes accepted(), then goes to the command handler or to a named window service, and the result
 * returns through answer_with(). Events travel the other way: emit() queues them until a load of
 * the own origin has finished, and deliver() counts each one until on_delivered() takes it off
 * again. attach() has to come first, since it sets the view and installs the script and the
 * handlers. Signal handlers and deliveries under way hold a bare pointer to the Bridge, so it must
 * outlive them.
 */
#include "linux/bridge.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "json/json_writer.hpp"
#include "linux/page_text.hpp"
#include "page/content.hpp"
#include "page/envelope.hpp"

namespace quillet::gtk {

namespace {

// Both names appear again in attach() as the detail after "::" in the signal names; the two places
// must change together.
constexpr char kCommandHandler[] = "quillet";
constexpr char kServiceHandler[] = "quilletShell";
constexpr char kInjectedApi[] = "/local/quillet/bridge/bridge.js";
// Stands in the injected script for the main frame's key.
constexpr std::string_view kFrameKeyMark = "@FRAME_KEY@";
// The engine holds no text longer than this many characters, and ends the whole process when
// asked to make one. A UTF-8 text has at least as many bytes as characters.
constexpr std::size_t kLongestAnswer = std::numeric_limits<std::int32_t>::max();

// Gives an empty script when the resource is missing. Only the first mark is replaced, so the
// script has to take the key from that one place.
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
  // Injection at document start puts the API in place before the page's own scripts run.
  WebKitUserScript* script =
      webkit_user_script_new(api.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                             nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  // The signals are connected before the handlers are registered, so no message can arrive with
  // nobody listening.
  g_signal_connect(manager, "script-message-with-reply-received::quillet", G_CALLBACK(on_command), this);
  g_signal_connect(manager, "script-message-with-reply-received::quilletShell", G_CALLBACK(on_service), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kCommandHandler, nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kServiceHandler, nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

bool Bridge::showing_own_origin() const {
  const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
  return uri != nullptr && page::is_of_origin(uri, origin_);
}

Result<std::string> Bridge::answer(std::string_view message) const { return handle_message_(message); }

void Bridge::serve(std::string_view message, const ServiceReply& reply) const {
  const std::size_t space = message.find(' ');
  // For "name some text" the space is at 4, so the service is "name" and its argument "some text".
  // Without a space, find() gives npos and substr() takes the whole message as the name.
  auto found = services_.find(message.substr(0, space));
  if (found == services_.end()) {
    reply(fail(std::string(page::kNoWindowService)));
    return;
  }
  found->second(space == std::string_view::npos ? std::string_view() : message.substr(space + 1), reply);
}

// The answer goes to the page as the value its JSON text stands for, parsed here. The reply
// carries a value as a structured clone, which costs a few times less than carrying the text
// for the page to parse: the engine hands a text over, and a custom scheme's body, in small
// pieces, so a long history would take seconds. What is no UTF-8 becomes U+FFFD first.
void Bridge::answer_with(JSCContext* context, WebKitScriptMessageReply* reply, Result<std::string> result) {
  // An oversized result is turned into a failure here and leaves through the error branch below.
  if (result && result->size() > kLongestAnswer) {
    result = fail(page::oversized_answer(result->size(), kLongestAnswer));
  }
  if (!result) {
    webkit_script_message_reply_return_error_message(reply, page_text(std::move(result.error())).c_str());
    return;
  }
  g_autoptr(JSCValue) answer = jsc_value_new_from_json(context, page_text(std::move(*result)).c_str());
  if (answer == nullptr || jsc_context_get_exception(context) != nullptr) {
    // The failed parse leaves its exception in the page's context; left there, it would make the
    // check above reject the next good answer too.
    jsc_context_clear_exception(context);
    webkit_script_message_reply_return_error_message(reply, std::string(page::kAnswerNotJson).c_str());
    return;
  }
  webkit_script_message_reply_return_value(reply, answer);
}

// The page's reply, kept until the service answers, which may be after this call has returned.
ServiceReply Bridge::kept_reply(JSCContext* context, WebKitScriptMessageReply* reply) {
  // The closure's single call drops both references. A service that never answers keeps them
  // forever, and a second answer would release what it no longer holds.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  return [this, context, reply](const Result<std::string>& result) {
    answer_with(context, reply, result);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  };
}

// Each refusal has already been sent when this returns nothing, so the caller must not answer
// again.
std::optional<std::string> Bridge::accepted(JSCValue* value, WebKitScriptMessageReply* reply) const {
  if (!showing_own_origin()) {
    webkit_script_message_reply_return_error_message(reply, std::string(page::kNotOwnPage).c_str());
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
  // A copy, because `message` only views `text`, which is freed on return. The key is a
  // 36-character UUID, so what the caller gets starts at index 36.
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
  // TRUE tells WebKit the reply is taken care of, even if the service has yet to answer through
  // the reference kept_reply() took.
  return TRUE;
}

void Bridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto& bridge = *static_cast<Bridge*>(self);
  if (event == WEBKIT_LOAD_STARTED) {
    // From here until the new page has loaded, emit() queues again.
    bridge.page_ready_ = false;
  } else if (event == WEBKIT_LOAD_FINISHED && bridge.showing_own_origin()) {
    bridge.page_ready_ = true;
    // The queue is emptied before the loop, so it cannot change while being walked; events go out
    // in the order they were raised.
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

namespace {

// One delivery on its way to the page.
struct Delivery {
  Bridge* bridge;
  // The generation the event was counted in, by which on_delivered() tells a late completion from
  // one that still counts.
  unsigned generation;
  std::function<void()> delivered;
};

// A question to the page whose answer is waited for at most a bounded time.
struct Question {
  std::function<void()> done;
  guint timeout = 0;

  // Called by the timer and by the delivery, whichever comes first. `done` is taken out before it
  // runs, so the later call finds nothing to do.
  void answer() {
    if (timeout != 0) g_source_remove(std::exchange(timeout, 0));
    if (auto finish = std::exchange(done, nullptr)) finish();
  }
};

}  // namespace

void Bridge::deliver(std::string_view event, std::function<void()> delivered) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  // Passed as an argument rather than spliced into the script, so the event text needs no quoting.
  g_variant_dict_insert(&arguments, "event", "s", std::string(event).c_str());
  constexpr char kBody[] = "return await window.quillet.__deliver(event);";
  ++unanswered_;
  webkit_web_view_call_async_javascript_function(view_, kBody, -1, g_variant_dict_end(&arguments), nullptr, nullptr,
                                                 nullptr, on_delivered,
                                                 new Delivery{this, generation_, std::move(delivered)});
}

void Bridge::on_delivered(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
  g_autoptr(GError) error = nullptr;
  // Neither value nor error is looked at: an event whose handler threw counts as taken as well.
  g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  Bridge& bridge = *delivery->bridge;
  // If two events are out when page_lost() moves generation 0 to 1 and zeroes the count, their
  // completions still carry 0 and skip the decrement, which would otherwise reach -2.
  if (delivery->generation == bridge.generation_ && --bridge.unanswered_ == 0 && bridge.page_answered_) {
    bridge.page_answered_();
  }
  // Runs whatever the generation, so a question put to a lost page can still end before its
  // timeout.
  if (delivery->delivered) delivery->delivered();
}

void Bridge::ask(std::string_view event, std::chrono::milliseconds longest_wait, std::function<void()> done) {
  // With no page ready the event is dropped, not queued as emit() would do.
  if (!page_ready_) {
    done();
    return;
  }
  auto question = std::make_shared<Question>(Question{std::move(done)});
  question->timeout = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(longest_wait.count()),
      [](gpointer data) -> gboolean {
        auto& waiting = **static_cast<std::shared_ptr<Question>*>(data);
        // Returning G_SOURCE_REMOVE ends this source, so answer() must not remove it as well.
        waiting.timeout = 0;
        waiting.answer();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Question>(question), [](gpointer data) { delete static_cast<std::shared_ptr<Question>*>(data); });
  deliver(event, [question] { question->answer(); });
}

// Queued events stay for the next page. The count drops to zero here without page_answered_ being
// run.
void Bridge::page_lost() {
  page_ready_ = false;
  ++generation_;
  unanswered_ = 0;
}

}  // namespace quillet::gtk
