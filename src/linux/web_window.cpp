#include "linux/web_window.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cerrno>
#include <charconv>
#include <iomanip>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "core/events.hpp"
#include "json/json_writer.hpp"
#include "linux/desktop_languages.hpp"
#include "linux/page_scheme.hpp"
#include "linux/restart_after_abort.hpp"
#include "linux/xdg_paths.hpp"
#include "page/page_life.hpp"
#include "page/reload_tries.hpp"

namespace quillet::gtk {

namespace {

constexpr char kPageResources[] = "/local/quillet/ui";
// How long the page may take to answer a close request before it counts as not responding.
constexpr guint kPageAnswerMs = 3000;
constexpr char kNotResponding[] = "Quillet is not responding";
constexpr char kCannotShow[] = "Quillet cannot show its page";
constexpr char kCannotShowDetail[] =
    "Its page ended each time it was loaded again. What you typed is kept and comes back when Quillet starts.";
constexpr char kWindowIcon[] = "/local/quillet/icons/quillet-16.png";

std::string page_origin(const AppConfig& config) {
  return std::string(config.page_scheme) + "://" + std::string(config.page_host);
}

bool automation_requested() {
  const char* value = std::getenv("QUILLET_AUTOMATION");
  return value != nullptr && std::string_view(value) == "1";
}

// Persistent website data (local storage keeps the language and theme choices) under the
// program's data folder. Without a data folder the view still works, but forgets.
WebKitWebsiteDataManager* create_data_manager(const AppConfig& config) {
  auto data_dir = xdg::app_data_dir(config.identifier);
  if (!data_dir) {
    std::cerr << "Quillet: web data will not be kept: " << data_dir.error() << '\n';
    return webkit_website_data_manager_new_ephemeral();
  }
  // The folders the engine would otherwise create open to every user, before the history
  // store made them for the owner alone (the XDG rule for a user's data).
  const std::string webview = (*data_dir / "webview").string();
  if (g_mkdir_with_parents(webview.c_str(), 0700) != 0) {
    std::cerr << "Quillet: cannot create " << webview << ": " << g_strerror(errno) << '\n';
  }
  const std::string data = (*data_dir / "webview" / "data").string();
  const std::string cache = (*data_dir / "webview" / "cache").string();
  return webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(),
                                         nullptr);
}

bool is_own_page(const AppConfig& config, const char* uri) {
  if (uri == nullptr) return false;
  g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  return parsed != nullptr && g_strcmp0(g_uri_get_scheme(parsed), std::string(config.page_scheme).c_str()) == 0 &&
         g_strcmp0(g_uri_get_host(parsed), std::string(config.page_host).c_str()) == 0;
}

// The page takes its language from the engine's list of languages, which the engine would
// fill from LC_CTYPE alone: it is the desktop's list instead, as every GTK program reads it. A
// desktop that names no language (the C locale) says so ("und", undetermined), where the
// engine would make American English of it.
std::vector<std::string> page_languages() {
  std::vector<std::string> tags = desktop_language_tags();
  if (tags.empty()) tags.emplace_back("und");
  return tags;
}

void tell_languages(WebKitWebContext* context, const std::vector<std::string>& tags) {
  std::vector<const char*> list;
  for (const std::string& tag : tags) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
}

// The engine shows the page only the first of its languages, in navigator.languages too, so
// a desktop list of French, then Korean would give the page nothing it speaks; the page gets
// the whole list there.
void show_all_languages(WebKitUserContentManager* content, const std::vector<std::string>& tags) {
  std::string list = "[";
  for (const std::string& tag : tags) list += (list.size() > 1 ? "," : "") + json::quoted(tag);
  list += "]";
  const std::string source = "(() => { const languages = Object.freeze(" + list +
                             "); Object.defineProperty(Navigator.prototype, \"languages\", { configurable: true, get: "
                             "() => languages }); })();";
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// The page names Windows' fonts first, and none of them is ever on Linux: each name the system
// lacks costs a font lookup for every size and weight in use before the first paint, about
// 40 ms in all. The page takes the fonts a platform names in these properties instead.
void name_system_fonts(WebKitUserContentManager* content) {
  static constexpr char kSystemFonts[] = ":root { --ui-font: system-ui, sans-serif; --mono-font: monospace; }";
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(kSystemFonts, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  webkit_user_style_sheet_unref(sheet);
}

// Only our own page is ever shown: navigations elsewhere (a clicked link, a dropped file)
// and new windows are refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  const auto& config = *static_cast<const AppConfig*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!is_own_page(config, uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// The forms X11 programs offer text in, the best first; GTK turns each into UTF-8.
constexpr const char* kTextTargets[] = {"UTF8_STRING", "text/plain;charset=utf-8", "COMPOUND_TEXT", "TEXT", "STRING",
                                        "text/plain"};

// One read of the clipboard's text, from an X window of its own. A large text comes in pieces
// (X11's incremental transfer); after the engine's own paste (Ctrl+V) of one, a read through
// GTK's clipboard, whose window the engine's reads share, brought a text one character short
// or another text altogether, and the engine's next paste half of its text.
class ClipboardTextRead {
 public:
  static void start(ServiceReply reply) { (new ClipboardTextRead(std::move(reply)))->ask("TARGETS"); }

 private:
  explicit ClipboardTextRead(ServiceReply reply) : reply_(std::move(reply)), requestor_(gtk_invisible_new()) {
    g_signal_connect(requestor_, "selection-received", G_CALLBACK(on_received), this);
  }

  void ask(const char* target) {
    if (!gtk_selection_convert(requestor_, GDK_SELECTION_CLIPBOARD, gdk_atom_intern(target, FALSE), GDK_CURRENT_TIME)) {
      finish(json::quoted(""));
    }
  }

  static void on_received(GtkWidget*, GtkSelectionData* data, guint, gpointer self) {
    auto& read = *static_cast<ClipboardTextRead*>(self);
    if (gtk_selection_data_get_target(data) == gdk_atom_intern_static_string("TARGETS")) {
      read.ask_for_text(data);
      return;
    }
    g_autofree guchar* text = gtk_selection_data_get_text(data);
    read.finish(json::quoted(text != nullptr ? reinterpret_cast<const char*>(text) : ""));
  }

  // With no owner (or none that answers) there is no text; an owner of something else than
  // text (an image, say) is answered null, which the page reports rather than ignores.
  void ask_for_text(GtkSelectionData* offered) {
    GdkAtom* targets = nullptr;
    gint count = 0;
    if (!gtk_selection_data_get_targets(offered, &targets, &count) || count == 0) {
      g_free(targets);
      finish(json::quoted(""));
      return;
    }
    const char* chosen = nullptr;
    for (const char* name : kTextTargets) {
      for (gint i = 0; i < count && chosen == nullptr; ++i) {
        if (targets[i] == gdk_atom_intern(name, FALSE)) chosen = name;
      }
      if (chosen != nullptr) break;
    }
    g_free(targets);
    if (chosen == nullptr) {
      finish(std::string(json::null));
      return;
    }
    ask(chosen);
  }

  void finish(const std::string& answer) {
    reply_(answer);
    g_signal_handlers_disconnect_by_data(requestor_, this);
    // Not inside its own signal: GTK still holds the window until the signal is done.
    g_idle_add_once([](gpointer requestor) { gtk_widget_destroy(GTK_WIDGET(requestor)); }, requestor_);
    delete this;
  }

  ServiceReply reply_;
  GtkWidget* requestor_;
};

// Answers the clipboard's text as a JSON string, empty when it holds nothing; null when it
// holds only what is not text. Reading leaves the clipboard with its owner.
void read_clipboard_text(std::string_view, ServiceReply reply) { ClipboardTextRead::start(std::move(reply)); }

// A service that runs `action` with what the page sent and answers null.
WindowService answering_null(std::function<void(std::string_view)> action) {
  return [action = std::move(action)](std::string_view argument, const ServiceReply& reply) {
    action(argument);
    reply(std::string(json::null));
  };
}

// QUILLET_TRACE_STARTUP=1 prints, for the start-up benchmark, when the page's first content
// was painted: the engine's own first-contentful-paint time, which the page sends as
// milliseconds since the Unix epoch. It is taken at the paint, so the time the message takes
// to get here does not count.
std::function<void(std::string_view)> first_paint_reporter() {
  const bool traced = g_strcmp0(g_getenv("QUILLET_TRACE_STARTUP"), "1") == 0;
  return [traced](std::string_view painted_at) {
    double epoch_ms = 0;
    const auto [end, error] = std::from_chars(painted_at.data(), painted_at.data() + painted_at.size(), epoch_ms);
    if (traced && error == std::errc() && end == painted_at.data() + painted_at.size()) {
      std::cout << "quillet: first paint " << std::fixed << std::setprecision(1) << epoch_ms << std::endl;
    }
  };
}

// The page asks for no permission: it reads the clipboard through the window shell.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

}  // namespace

Status open_display() {
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return fail(std::string("cannot open the X11 display ") + (display != nullptr ? display : "(DISPLAY is not set)"));
  }
  return {};
}

WebWindow::WebWindow(const AppConfig& config, platform::MessageHandler handle_message,
                     platform::WindowEventHandlers handlers)
    : config_(config),
      handlers_(std::move(handlers)),
      bridge_(std::move(handle_message), window_services(), page_origin(config)),
      automation_(automation_requested()),
      languages_(page_languages()),
      reload_tries_(posix::page_ends_before_this_start().value_or(0)) {}

WebWindow::~WebWindow() {
  for (const guint source : signal_sources_) g_source_remove(source);
  if (answer_watch_ != 0) g_source_remove(answer_watch_);
  if (reload_timer_ != 0) g_source_remove(reload_timer_);
  if (window_.gtk_window() != nullptr) gtk_widget_destroy(GTK_WIDGET(window_.gtk_window()));
  if (announcer_ != nullptr) g_object_unref(announcer_);
}

WebKitWebContext* WebWindow::create_context() {
  g_autoptr(WebKitWebsiteDataManager) data_manager = create_data_manager(config_);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  tell_languages(context, languages_);
  register_page_scheme(context, config_.page_scheme, config_.page_host, kPageResources);

  // A WebDriver session is accepted only when the test harness asks for it.
  if (automation_) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       auto& owner = *static_cast<WebWindow*>(self);
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, std::string(owner.config_.product_name).c_str());
                       webkit_application_info_set_version(info, owner.config_.version_major,
                                                           owner.config_.version_minor, owner.config_.version_micro);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) { return view; }),
                                        owner.view_);
                     }),
                     this);
  }
  return context;
}

WebKitWebView* WebWindow::create_view(WebKitWebContext* context) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  show_all_languages(content, languages_);
  name_system_fonts(content);
  WebKitSettings* settings = webkit_settings_new();
  // A text tool gains nothing from GPU compositing and it costs memory.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, automation_);
  // Under test, the page's console goes to standard output, where the harness looks for errors.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, automation_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, "is-controlled-by-automation",
                                            automation_, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  bridge_.attach(webkit_web_view_get_user_content_manager(view), view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), const_cast<AppConfig*>(&config_));
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) {
                     return static_cast<GtkWidget*>(nullptr);
                   }),
                   nullptr);
  return view;
}

Status WebWindow::create_window() {
  const WindowConfig& settings = config_.window;
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  window_.attach(window);
  gtk_window_set_title(window, std::string(settings.title).c_str());
  gtk_window_set_role(window, std::string(settings.label).c_str());
  g_autoptr(GdkPixbuf) icon = gdk_pixbuf_new_from_resource(kWindowIcon, nullptr);
  if (icon != nullptr) gtk_window_set_icon(window, icon);
  gtk_window_set_default_size(window, gdk_pixels(settings.width), gdk_pixels(settings.height));
  gtk_window_set_decorated(window, settings.decorated);
  gtk_window_set_keep_above(window, settings.always_on_top);
  if (auto ok = window_.set_min_size({static_cast<double>(settings.min_width), static_cast<double>(settings.min_height)});
      !ok) {
    return ok;
  }

  g_autoptr(WebKitWebContext) context = create_context();
  view_ = create_view(context);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_));
  connect_window_events();

  gtk_widget_show_all(widget);
  gtk_window_present(window);
  catch_quit_signals();
  // Started anew after the engine ended the program: the page ended once more.
  if (posix::page_ends_before_this_start()) {
    follow_page_end();
  } else {
    webkit_web_view_load_uri(view_, page_entry().c_str());
    posix::restart_on_trap(reload_tries_.ends_in_a_row());
  }
  return {};
}

std::string WebWindow::page_entry() const { return page_origin(config_) + "/" + std::string(config_.page_entry); }

void WebWindow::connect_window_events() {
  GtkWidget* widget = GTK_WIDGET(window_.gtk_window());
  g_signal_connect(widget, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<WebWindow*>(self)->on_close_request();
                     return TRUE;
                   }),
                   this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
                     static_cast<WebWindow*>(self)->on_web_process_terminated(reason);
                   }),
                   this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     auto& owner = *static_cast<WebWindow*>(self);
                     owner.life_.loaded();
                     owner.reload_tries_.loaded();
                   }),
                   this);
  bridge_.on_page_answered([this] { close_not_responding_dialog(); });
  g_signal_connect(widget, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) -> gboolean {
                     auto& owner = *static_cast<WebWindow*>(self);
                     if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) != 0 && owner.handlers_.size_changed) {
                       owner.handlers_.size_changed();
                     }
                     return FALSE;
                   }),
                   this);
  g_signal_connect(widget, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEventConfigure*, gpointer self) -> gboolean {
                     auto& owner = *static_cast<WebWindow*>(self);
                     if (owner.handlers_.moved) owner.handlers_.moved();
                     return FALSE;
                   }),
                   this);
  g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto& owner = *static_cast<WebWindow*>(self);
                     owner.window_.attach(nullptr);
                     owner.clipboard_hand_off_.bound_wait();
                     gtk_main_quit();
                   }),
                   this);
  // Under automation the driver ends its session by closing the view.
  if (automation_) {
    g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer window) {
                       gtk_widget_destroy(GTK_WIDGET(window));
                     }),
                     widget);
  }
}

WindowServices WebWindow::window_services() {
  return {
      {"start-dragging", answering_null([this](std::string_view) { start_dragging(); })},
      {"toggle-maximize", answering_null([this](std::string_view) { toggle_maximize(); })},
      {"first-paint", answering_null(first_paint_reporter())},
      {"read-clipboard-text", read_clipboard_text},
      {"announce", answering_null([this](std::string_view text) { announce(text); })},
  };
}

// Orca reads no live region of a WebKitGTK page, nor any change of a page object's name or
// description (the engine reports none); it speaks a notification of the window's own that
// comes into view. The page's status is told that way: a label no container shows, named by
// the text, a notification of the window, reported as showing anew for each text.
void WebWindow::announce(std::string_view text) {
  GtkWindow* window = window_.gtk_window();
  if (window == nullptr) return;
  if (announcer_ == nullptr) {
    announcer_ = GTK_WIDGET(g_object_ref_sink(gtk_label_new("")));
    AtkObject* accessible = gtk_widget_get_accessible(announcer_);
    atk_object_set_role(accessible, ATK_ROLE_NOTIFICATION);
    atk_object_set_parent(accessible, gtk_widget_get_accessible(GTK_WIDGET(window)));
  }
  gtk_label_set_text(GTK_LABEL(announcer_), std::string(text).c_str());
  AtkObject* accessible = gtk_widget_get_accessible(announcer_);
  atk_object_notify_state_change(accessible, ATK_STATE_SHOWING, FALSE);
  atk_object_notify_state_change(accessible, ATK_STATE_SHOWING, TRUE);
}

void WebWindow::start_dragging() {
  GtkWindow* window = window_.gtk_window();
  if (window == nullptr) return;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
  int x = 0;
  int y = 0;
  gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
  gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
}

void WebWindow::toggle_maximize() {
  GtkWindow* window = window_.gtk_window();
  if (window == nullptr) return;
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

void WebWindow::run() {
  if (window_.gtk_window() != nullptr) gtk_main();
}

// A close request goes ahead only once the user has confirmed it, in the page's dialog or, for
// a page that does not answer, in a native one; a window whose page is gone simply closes.
void WebWindow::on_close_request() {
  const bool responsive = not_responding_ == nullptr && webkit_web_view_get_is_web_process_responsive(view_);
  switch (life_.on_close_request(responsive)) {
    case page::CloseStep::ignore:
      break;
    case page::CloseStep::quit:
      quit();
      break;
    case page::CloseStep::ask_natively:
      ask_whether_to_quit();
      break;
    case page::CloseStep::ask_the_page:
      if (!handlers_.close_requested || handlers_.close_requested()) {
        quit();
      } else {
        watch_page_answer();
      }
      break;
  }
}

void WebWindow::quit() {
  if (!life_.start_quit()) return;
  close_not_responding_dialog();
  bridge_.ask(events::kQuitting, page::kLastSaveWait, [this] {
    // A page that did not answer may be stopped, and a stopped process would outlive us.
    if (bridge_.awaiting_page()) webkit_web_view_terminate_web_process(view_);
    destroy_window();
  });
}

// Later, from the event loop: the close may have been asked from inside the window's own
// close request.
void WebWindow::destroy_window() {
  GtkWindow* window = window_.gtk_window();
  if (window == nullptr) return;
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer data) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(window), g_object_unref);
}

// The page shows its close dialog at once; one that has not taken the request after a while
// is stuck (or busy for long), and the user is asked natively instead.
void WebWindow::watch_page_answer() {
  if (answer_watch_ != 0) return;
  answer_watch_ = g_timeout_add(
      kPageAnswerMs,
      [](gpointer self) -> gboolean {
        auto& owner = *static_cast<WebWindow*>(self);
        owner.answer_watch_ = 0;
        if (!owner.life_.quitting() && owner.bridge_.awaiting_page()) owner.ask_whether_to_quit();
        return G_SOURCE_REMOVE;
      },
      this);
}

namespace {

// A native question over the window, titled `title`, whose answers are `other` and Quit. `slot`
// holds the dialog while it is shown (one at a time); `answered` gets whether Quit was chosen.
void ask_with_quit(GtkWindow* parent, GtkWidget*& slot, const char* title, const char* detail, const char* other,
                   std::function<void(bool quit)> answered) {
  if (slot != nullptr) {
    gtk_window_present(GTK_WINDOW(slot));
    return;
  }
  slot = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                title);
  if (detail != nullptr) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(slot), "%s", detail);
  gtk_window_set_title(GTK_WINDOW(slot), title);
  gtk_dialog_add_buttons(GTK_DIALOG(slot), other, GTK_RESPONSE_CANCEL, "_Quit", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(slot), GTK_RESPONSE_CANCEL);
  gtk_window_set_keep_above(GTK_WINDOW(slot), TRUE);
  struct Asked {
    GtkWidget** slot;
    std::function<void(bool)> answered;
  };
  g_signal_connect_data(slot, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
                          // The answer may destroy the dialog, and with it this data: it is copied first.
                          auto answered = static_cast<Asked*>(data)->answered;
                          gtk_widget_destroy(GTK_WIDGET(dialog));
                          answered(response == GTK_RESPONSE_ACCEPT);
                        }),
                        new Asked{&slot, std::move(answered)},
                        [](gpointer data, GClosure*) { delete static_cast<Asked*>(data); }, GConnectFlags(0));
  g_signal_connect(slot, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer slot) {
                     *static_cast<GtkWidget**>(slot) = nullptr;
                   }),
                   &slot);
  gtk_widget_show_all(slot);
  gtk_window_present(GTK_WINDOW(slot));
}

}  // namespace

void WebWindow::ask_whether_to_quit() {
  ask_with_quit(window_.gtk_window(), not_responding_, kNotResponding, nullptr, "_Wait", [this](bool quit) {
    if (quit) this->quit();
  });
}

// After the page ended too often before it was back: Quit, or one more round of tries.
void WebWindow::say_page_cannot_be_shown() {
  ask_with_quit(window_.gtk_window(), cannot_show_, kCannotShow, kCannotShowDetail, "_Try again", [this](bool quit) {
    if (quit) {
      this->quit();
      return;
    }
    reload_tries_.try_again();
    posix::restart_on_trap(reload_tries_.ends_in_a_row());
    reload_page(std::chrono::milliseconds(0));
  });
}

void WebWindow::close_not_responding_dialog() {
  if (not_responding_ != nullptr) gtk_widget_destroy(not_responding_);
}

// The page comes back in a new web process, and says so: its address tells it. One that keeps
// ending right away is tried a few times, each after a longer wait, and then the window says
// it cannot be shown: a page that cannot start would otherwise start again for ever.
void WebWindow::on_web_process_terminated(WebKitWebProcessTerminationReason) {
  bridge_.page_lost();
  close_not_responding_dialog();
  life_.process_ended();
  if (life_.quitting()) return;
  follow_page_end();
}

void WebWindow::follow_page_end() {
  const page::AfterLoss next = reload_tries_.ended();
  posix::restart_on_trap(reload_tries_.ends_in_a_row());
  if (next.step == page::AfterLoss::Step::reload) reload_page(next.wait);
  if (next.step == page::AfterLoss::Step::give_up) say_page_cannot_be_shown();
}

void WebWindow::reload_page(std::chrono::milliseconds wait) {
  if (reload_timer_ != 0) g_source_remove(reload_timer_);
  reload_timer_ = g_timeout_add(
      static_cast<guint>(wait.count()),
      [](gpointer self) -> gboolean {
        auto& owner = *static_cast<WebWindow*>(self);
        owner.reload_timer_ = 0;
        if (!owner.life_.quitting()) {
          webkit_web_view_load_uri(owner.view_, page::restarted_address(owner.page_entry()).c_str());
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

// A session ending (SIGHUP, SIGTERM) or Ctrl+C in a terminal ends the program as before, after
// the page has stored what it holds; a second one ends it without waiting.
void WebWindow::catch_quit_signals() {
  struct Catch {
    WebWindow* owner;
    int signal;
  };
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    signal_sources_.push_back(g_unix_signal_add_full(
        G_PRIORITY_HIGH, signal,
        [](gpointer data) -> gboolean {
          const auto& caught = *static_cast<Catch*>(data);
          WebWindow& owner = *caught.owner;
          if (owner.ending_signal_ == 0) owner.ending_signal_ = caught.signal;
          if (owner.life_.quitting()) {
            owner.destroy_window();
          } else {
            owner.quit();
          }
          return G_SOURCE_CONTINUE;
        },
        new Catch{this, signal}, [](gpointer data) { delete static_cast<Catch*>(data); }));
  }
}

}  // namespace quillet::gtk
