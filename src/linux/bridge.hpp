#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "platform/event_sink.hpp"
#include "platform/platform.hpp"

namespace quillet::gtk {

// Receives the clipboard's text once it has arrived: empty when the clipboard holds none.
using ClipboardTextReceiver = std::function<void(std::string_view text)>;

// The window shell's own services, answered here and never seen by the dispatcher.
struct ShellServices {
  std::function<void()> start_dragging;
  std::function<void()> toggle_maximize;
  // Reads the clipboard's text, in whatever text form its owner offers it, without taking
  // the clipboard over.
  std::function<void(ClipboardTextReceiver)> read_clipboard_text;
};

// The transport between the page and the dispatcher: a script message handler with reply for
// commands, script evaluation for events. Commands are answered only while the view shows our
// own origin; events raised before the page has finished loading are held and delivered once
// it has.
class Bridge final : public platform::EventSink {
 public:
  Bridge(platform::MessageHandler handle_message, ShellServices services, std::string origin);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers the message handler and the injected API on `manager`, which `view` uses.
  void attach(WebKitUserContentManager* manager, WebKitWebView* view);
  void emit(std::string_view event) override;

  // Answers one command message from the page, as the JSON text of the result or an error text.
  Result<std::string> answer(std::string_view message) const;
  // Runs one of the window shell's own services by name.
  Result<std::string> serve(std::string_view service) const;

 private:
  // The message's text when it may be answered; otherwise answers the error itself.
  std::optional<std::string> accepted(JSCValue* value, WebKitScriptMessageReply* reply) const;
  static void answer_with(JSCContext* context, WebKitScriptMessageReply* reply, const Result<std::string>& result);
  void answer_with_clipboard_text(JSCContext* context, WebKitScriptMessageReply* reply) const;
  static gboolean on_command(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_service(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  [[nodiscard]] bool showing_own_origin() const;
  void deliver(std::string_view event);

  platform::MessageHandler handle_message_;
  ShellServices services_;
  std::string origin_;
  WebKitWebView* view_ = nullptr;
  bool page_ready_ = false;
  // QUILLET_TRACE_STARTUP=1 prints a line when the page's first frame is on screen, for the
  // start-up benchmark.
  bool trace_startup_ = false;
  std::vector<std::string> pending_events_;
};

}  // namespace quillet::gtk
