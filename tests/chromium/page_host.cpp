// The native half of the Windows page host, for the page shown in Chromium by the end-to-end
// tests: the program's real command table over a fake window, the history in a real folder, the
// page files from the bundle the program carries, and the envelopes and page life of
// src/page/. The test's relay stands for WebView2 between it and the browser, one line each
// way:
//
//   in:  c<id>:…, s<id>:…, d<id>:     a text the page posted (WebMessageReceived)
//        !request <key> <url>         the engine asks for a resource (WebResourceRequested)
//        !navigating, !loaded         a document of our origin starts, has loaded
//        !process-ended               the page's process ended (ProcessFailed)
//        !clipboard <JSON text>       what the system clipboard holds from now on
//        !emit <event>                the window or tray raises an event
//        !close                       the window is asked to close
//        !quit                        the program is asked to end (the session ends, Ctrl+C)
//        !window                      what the desktop shows of the window, answered {"window":…}
//        !autostart-fails true|false  the sign-in entry can no longer (or again) be written
//   out: {"post":<JSON value>}        PostWebMessageAsJson
//        {"response":…}               the answer to !request, its body in base64
//        {"navigate":<address>}       Navigate
//        {"window":{"x","y","width","height","on_top","autostart"}}
//        {"ended":true}               the program ends (then it exits)
//
// Usage: quillet-page-host <data folder>
#include <glib.h>
#include <gio/gio.h>
#include <poll.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_config.hpp"
#include "core/events.hpp"
#include "docking/dock_state.hpp"
#include "fakes/fake_autostart_store.hpp"
#include "fakes/fake_window.hpp"
#include "json/json_writer.hpp"
#include "linux/posix_file.hpp"
#include "linux/system_clock.hpp"
#include "page/content.hpp"
#include "page/envelope.hpp"
#include "page/page_life.hpp"
#include "shell/commands.hpp"
#include "shell/dispatcher.hpp"
#include "shell/window_commands.hpp"
#include "startup/autostart.hpp"

namespace quillet {
namespace {

using Clock = std::chrono::steady_clock;

void write_line(const std::string& line) {
  std::cout << line << '\n' << std::flush;
}

// Lines from standard input, each read waiting at most until a deadline.
class LineReader {
 public:
  // The next line; nothing at the end of input or once `deadline` has passed.
  std::optional<std::string> next(std::optional<Clock::time_point> deadline = std::nullopt) {
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      if (ended_ || !wait_for_input(deadline)) return std::nullopt;
      char chunk[65536];
      const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (got <= 0) ended_ = true;
      else buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  static bool wait_for_input(std::optional<Clock::time_point> deadline) {
    int timeout = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return false;
      timeout = static_cast<int>(left);
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return ::poll(&input, 1, timeout) > 0;
  }

  std::string buffer_;
  bool ended_ = false;
};

// The page file from the GResource bundle the Linux program carries: the same files the
// Windows program embeds.
Result<std::string> read_page_file(std::string_view file) {
  const std::string path = "/local/quillet/ui/" + std::string(file);
  GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return fail("no such page file");
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string content(data, size);
  g_bytes_unref(bytes);
  return content;
}

std::string response_line(std::string_view key, std::string_view url) {
  const page::PageResponse answer = page::page_response(url, read_page_file);
  gchar* body = g_base64_encode(reinterpret_cast<const guchar*>(answer.body.data()), answer.body.size());
  std::string line = "{\"response\":";
  json::append_string(line, key);
  line.append(",\"status\":").append(std::to_string(answer.status)).append(",\"reason\":");
  json::append_string(line, answer.reason);
  line.append(",\"headers\":");
  json::append_string(line, answer.headers);
  line.append(",\"body\":\"").append(body).append("\"}");
  g_free(body);
  return line;
}

void post(const std::string& envelope) { write_line("{\"post\":" + envelope + "}"); }

// Events wait until the page has loaded, as the Windows host holds them.
class HeldEvents final : public platform::EventSink {
 public:
  void emit(std::string_view event) override {
    if (ready_) post(page::event_envelope(event));
    else held_.emplace_back(event);
  }
  void navigating() { ready_ = false; }
  void loaded() {
    ready_ = true;
    for (const auto& event : std::exchange(held_, {})) post(page::event_envelope(event));
  }
  [[nodiscard]] bool ready() const { return ready_; }

 private:
  bool ready_ = false;
  std::vector<std::string> held_;
};

class PageHost {
 public:
  explicit PageHost(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}

  Status start() {
    return shell::register_commands(dispatcher_, {window_, events_, dock_, autostart_, clock_, files_,
                                                  [this]() -> Result<std::filesystem::path> { return data_dir_; }});
  }

  // Serves lines until the input ends or the program has quit.
  void run() {
    while (!ended_) {
      auto line = input_.next();
      if (!line) return;
      take(*line);
    }
  }

 private:
  void take(std::string_view line) {
    if (line.starts_with('!')) {
      host_event(line.substr(1));
    } else if (auto message = page::read_web_message(line)) {
      page_message(*message);
    }
  }

  void host_event(std::string_view line) {
    const auto space = line.find(' ');
    const std::string_view name = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? "" : line.substr(space + 1);
    if (name == "request") {
      const auto split = rest.find(' ');
      write_line(response_line(rest.substr(0, split), rest.substr(split + 1)));
    } else if (name == "navigating") {
      events_.navigating();
    } else if (name == "loaded") {
      events_.loaded();
      life_.loaded();
    } else if (name == "process-ended") {
      process_ended();
    } else if (name == "clipboard") {
      clipboard_ = std::string(rest);
    } else if (name == "emit") {
      events_.emit(rest);
    } else if (name == "close") {
      close_requested();
    } else if (name == "quit") {
      quit();
    } else if (name == "window") {
      write_line(window_line());
    } else if (name == "autostart-fails") {
      // Opening the store is the first step of every switch, on or off.
      autostart_store_.failing = rest == "true" ? std::set<std::string>{"open"} : std::set<std::string>{};
    }
  }

  std::string window_line() const {
    const auto number = [](double value) {
      char text[32];
      return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
    };
    const auto entry = autostart_store_.entry;
    std::string line = "{\"window\":{\"x\":" + number(window_.position.x);
    line += ",\"y\":" + number(window_.position.y);
    line += ",\"width\":" + number(window_.window_size.width);
    line += ",\"height\":" + number(window_.window_size.height);
    line.append(",\"on_top\":").append(json::boolean(window_.on_top));
    line.append(",\"autostart\":").append(json::boolean(entry.has_value() && entry->enabled));
    return line + "}}";
  }

  void page_message(const page::WebMessage& message) {
    switch (message.kind) {
      case page::CallKind::command: return command(message);
      case page::CallKind::service: return post(page::answer_envelope(message.id, serve_window(message.body)));
      case page::CallKind::event_done: return;
    }
  }

  // A command; a close it asks of the window reaches the close handler, as the real window's
  // close request does.
  void command(const page::WebMessage& message) {
    const std::size_t before = window_.operations.size();
    post(page::answer_envelope(message.id, dispatcher_.dispatch_message(message.body)));
    for (std::size_t i = before; i < window_.operations.size(); ++i) {
      if (window_.operations[i] == "request_close") return close_requested();
    }
  }

  Result<std::string> serve_window(std::string_view service) {
    if (service == "read-clipboard-text") return clipboard_;
    if (service == "toggle-maximize") {
      window_.operations.emplace_back("toggle_maximize");
      window_.arguments.emplace_back();
    } else if (service != "start-dragging") {
      return fail(std::string(page::kNoWindowService));
    }
    return std::string(json::null);
  }

  void close_requested() {
    switch (life_.on_close_request(true)) {
      case page::CloseStep::ignore: return;
      case page::CloseStep::quit: return quit();
      default:
        if (shell::on_close_requested(dock_, events_)) quit();
    }
  }

  // The page stores what it still holds before the program ends, for at most the last save's
  // wait; frames that come meanwhile are served as usual.
  void quit() {
    if (!life_.start_quit()) return;
    if (events_.ready()) {
      const std::uint64_t ask = 1;
      post(page::event_envelope(events::kQuitting, ask));
      const auto deadline = Clock::now() + page::kLastSaveWait;
      while (auto line = input_.next(deadline)) {
        const auto message = page::read_web_message(*line);
        if (message && message->kind == page::CallKind::event_done && message->id == ask) break;
        take(*line);
      }
    }
    write_line("{\"ended\":true}");
    ended_ = true;
  }

  void process_ended() {
    events_.navigating();
    if (!life_.process_ended()) return;
    const std::string address =
        page::restarted_address(std::string(page::kPageOrigin) + "/" + std::string(kAppConfig.page_entry));
    std::string line = "{\"navigate\":";
    json::append_string(line, address);
    write_line(line + "}");
  }

  std::filesystem::path data_dir_;
  testing::FakeWindow window_;
  HeldEvents events_;
  docking::SharedDockState dock_;
  testing::FakeStore autostart_store_;
  startup::Autostart autostart_{autostart_store_, [] { return Result<std::string>("quillet.exe"); }};
  posix::SystemClock clock_;
  posix::PosixFileAccess files_;
  shell::Dispatcher dispatcher_;
  page::PageLife life_;
  LineReader input_;
  std::string clipboard_ = std::string(json::null);
  bool ended_ = false;
};

}  // namespace
}  // namespace quillet

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
    return 2;
  }
  quillet::PageHost host{std::filesystem::path(argv[1])};
  if (auto started = host.start(); !started) {
    std::fprintf(stderr, "%s\n", started.error().c_str());
    return 1;
  }
  host.run();
  return 0;
}
