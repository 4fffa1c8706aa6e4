#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "platform/event_sink.hpp"
#include "platform/platform.hpp"

namespace quillet::gtk {

// Answers one call of a window service, exactly once: the JSON text of its result, or its
// error text.
using ServiceReply = std::function<void(const Result<std::string>&)>;
// One of the window shell's own services, given what the page sent after the service's name
// and a space (most take nothing). It answers through the reply at once, or later when what it
// waits for has arrived (the clipboard's owner sends its text when it will).
using WindowService = std::function<void(std::string_view argument, ServiceReply)>;
// The window shell's own services by name, answered here and never seen by the dispatcher.
using WindowServices = std::map<std::string, WindowService, std::less<>>;

// The transport between the page and the dispatcher: a script message handler with reply for
// commands, script evaluation for events. Commands are answered only while the view shows our
// own origin, and only from its main frame: WebKit does not tell the handler which frame
// posted, so each message starts with a key that only the script injected into the main frame
// holds. Events raised before the page has finished loading are held and delivered once it
// has.
class Bridge final : public platform::EventSink {
 public:
  Bridge(platform::MessageHandler handle_message, WindowServices services, std::string origin);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers the message handler and the injected API on `manager`, which `view` uses.
  void attach(WebKitUserContentManager* manager, WebKitWebView* view);
  void emit(std::string_view event) override;

  // Delivers `event` and runs `done` once, when the page's handlers have all done with it
  // (their promises settled), or after `longest_wait`, or at once when there is no page to ask.
  void ask(std::string_view event, std::chrono::milliseconds longest_wait, std::function<void()> done);
  // Whether an event delivered to the page still waits for the page to take it.
  [[nodiscard]] bool awaiting_page() const { return unanswered_ > 0; }
  // Runs whenever the page has taken every event delivered to it.
  void on_page_answered(std::function<void()> answered) { page_answered_ = std::move(answered); }
  // The page is gone with its web process: events wait for the next page, none is awaited.
  void page_lost();

  // Answers one command message from the page, as the JSON text of the result or an error text.
  Result<std::string> answer(std::string_view message) const;
  // Runs the window service the message names ("name" or "name argument"), which answers
  // through `reply`.
  void serve(std::string_view message, const ServiceReply& reply) const;

 private:
  // The message's text when it may be answered; otherwise answers the error itself.
  std::optional<std::string> accepted(JSCValue* value, WebKitScriptMessageReply* reply) const;
  static void answer_with(JSCContext* context, WebKitScriptMessageReply* reply, Result<std::string> result);
  ServiceReply kept_reply(JSCContext* context, WebKitScriptMessageReply* reply);
  static gboolean on_command(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_service(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  [[nodiscard]] bool showing_own_origin() const;
  void deliver(std::string_view event, std::function<void()> delivered = {});
  static void on_delivered(GObject* view, GAsyncResult* result, gpointer data);

  platform::MessageHandler handle_message_;
  WindowServices services_;
  std::string origin_;
  // Random for each run; page scripts cannot read it from the injected script's closure.
  std::string frame_key_;
  WebKitWebView* view_ = nullptr;
  bool page_ready_ = false;
  std::vector<std::string> pending_events_;
  // Deliveries to the page of this generation that it has not taken yet. A new page (after
  // its web process ended) starts a new generation, whose count starts afresh.
  unsigned generation_ = 0;
  int unanswered_ = 0;
  std::function<void()> page_answered_;
};

}  // namespace quillet::gtk
