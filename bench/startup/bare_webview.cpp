// The baseline for the start-up, memory and round-trip benchmarks: the least a GTK window
// with a WebKitGTK view showing a static page can be. It reports its first frame the same
// way Quillet does, and echoes messages through a plain script message handler with reply.
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <string_view>

namespace {

// The observer asks for buffered entries because the first paint may precede it; without that flag
// such a paint would go unreported. Disconnecting after the first match keeps the report to one
// message. timeOrigin is the page's start in epoch milliseconds and startTime counts from it, so
// 1000000.0 plus 85.5 is posted as 1000085.5.
constexpr char kPage[] = R"(<!doctype html><html><head><meta charset="utf-8"><title>Baseline</title>
<style>body{font-family:sans-serif;background:#eef1f4}</style></head>
<body><p>A static page.</p><script>
window.quillet = {};
new PerformanceObserver((entries, observer) => {
  const [painted] = entries.getEntriesByName("first-contentful-paint");
  if (!painted) return;
  observer.disconnect();
  webkit.messageHandlers.painted.postMessage(performance.timeOrigin + painted.startTime);
}).observe({ type: "paint", buffered: true });
</script></body></html>)";

// An unset variable matches nothing, not even an empty value; the null test must come first, since
// a string_view cannot be compared with a null pointer.
bool env_is(const char* name, std::string_view value) {
  const char* set = std::getenv(name);
  return set != nullptr && value == set;
}

// Hands the page's own value back unchanged; TRUE tells WebKit that the message is handled and its
// reply taken care of.
gboolean echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

// The engine's first-contentful-paint time, in milliseconds since the Unix epoch.
gboolean painted(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  // Without std::fixed, a precision of 1 would print an epoch time as something like 2e+12.
  // std::endl flushes, so a process reading through a pipe gets the line at once.
  std::cout << "quillet: first paint " << std::fixed << std::setprecision(1) << jsc_value_to_double(value) << std::endl;
  // The null reply settles the page's promise. It is made in the message's own script context and
  // released by g_autoptr on return.
  g_autoptr(JSCValue) nothing = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, nothing);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  // GDK reads the allowed backends when it opens the display, so this has to precede gtk_init.
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  const bool automation = env_is("QUILLET_AUTOMATION", "1");

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The part after "::" must equal the name registered below. Connecting first means no message
  // can arrive before its handler is in place.
  g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(echo), nullptr);
  g_signal_connect(content, "script-message-with-reply-received::painted", G_CALLBACK(painted), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "painted", nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, env_is("BENCH_GPU", "1")
                                                                 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                 : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The context, the content manager and the automation flag can be set only while the view is
  // constructed, hence g_object_new with a null-terminated property list.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, "is-controlled-by-automation", automation,
                                            nullptr));
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, "Quillet");
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       // An automation session asking for a view gets the existing one, passed
                       // along as user data through both callbacks, so it drives the same window
                       // that is measured.
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer v) { return v; }), view);
                     }),
                     view);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 620);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // A close from the page destroys the window, whose "destroy" signal then ends gtk_main and lets
  // main return 0.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }),
                   window);
  // Loaded only after both handlers are registered, because the page's script posts to one of
  // them.
  webkit_web_view_load_html(view, kPage, "quillet-baseline://page/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
