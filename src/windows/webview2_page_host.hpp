#pragma once

#include <WebView2.h>
#include <windows.h>
#include <wrl/client.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "page/envelope.hpp"
#include "page/reload_tries.hpp"
#include "windows/page_host.hpp"
#include "windows/webview2_loader.hpp"

namespace quillet::win32 {

// The longest text the page's script engine holds, in UTF-16 code units; each answer goes to
// the page as one. (A UTF-8 text has at least as many bytes as UTF-16 code units.)
inline constexpr std::size_t kLongestPageAnswer = (std::size_t{1} << 29) - 24;

// The page in a WebView2 controller in the window's client area: the environment (its profile
// in `user_data_folder`), then the controller, then the settings, the guards, the bridge
// script, and the page. Every step after attach() is asynchronous; a step that fails ends the
// message loop and outcome() tells why.
class WebView2PageHost final : public PageHost {
 public:
  struct Options {
    std::wstring user_data_folder;
    // The developer tools, for a test harness only.
    bool automation = false;
    // The page's entry file, as the configuration names it.
    std::string entry = "index.html";
    // Longer answers are refused with their size.
    std::size_t longest_answer = kLongestPageAnswer;
  };

  WebView2PageHost(CreateEnvironment create_environment, Options options);
  WebView2PageHost(const WebView2PageHost&) = delete;
  WebView2PageHost& operator=(const WebView2PageHost&) = delete;
  ~WebView2PageHost() override;

  Status attach(HWND window, platform::MessageHandler handle_message) override;
  void fit_to_window() override;
  void follow_window_move() override;
  void take_focus() override;
  [[nodiscard]] Status outcome() const override;
  void emit(std::string_view event) override;
  void quit(std::function<void()> end) override;
  void watch_responsiveness(std::function<void(bool responsive)> changed) override;
  void watch_showing(std::function<void()> cannot_show) override;
  void try_again() override;
  [[nodiscard]] page::CloseStep close_step() const override;
  void close_view() override;

 private:
  HRESULT environment_created(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT create_environment();
  HRESULT controller_created(HRESULT result, ICoreWebView2Controller* controller);
  // Adds `handler` to `source` with `add`, keeping its removal with `remove` for close_view().
  template <class Source, class Handler>
  HRESULT add_handler(Source* source, HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, EventRegistrationToken*),
                      HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken), Handler* handler);
  Status set_up_view();
  Status apply_settings();
  Status keep_to_the_page();
  Status serve_page_files();
  Status connect_bridge();
  Status inject_bridge_then_navigate();
  void fail_late(const std::string& text);
  [[nodiscard]] std::string entry_address() const;

  void answer_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  void serve_request(ICoreWebView2WebResourceRequestedEventArgs* args);
  void page_loaded();
  void process_ended();
  // After `wait`, from the message loop: the page is loaded again, or (giving up) the user is told.
  void take_next_step_after(std::chrono::milliseconds wait);
  static void CALLBACK on_next_step_due(HWND window, UINT message, UINT_PTR timer, DWORD time);
  void browser_ended();
  // A spell of the page not responding starts; its end is page_answered().
  void page_stopped_responding();
  void page_answered();
  static void CALLBACK on_stopped_responding(HWND window, UINT message, UINT_PTR timer, DWORD time);
  // Ends the quit under way, if any: its last save is done, or no longer waited for.
  void finish_quit();
  static void CALLBACK on_last_save_overdue(HWND window, UINT message, UINT_PTR timer, DWORD time);
  void answer(std::uint64_t id, Result<std::string> result);
  void post(const std::string& json);

  CreateEnvironment create_environment_;
  Options options_;
  HWND window_ = nullptr;
  platform::MessageHandler handle_message_;
  Microsoft::WRL::ComPtr<ICoreWebView2Environment> environment_;
  Microsoft::WRL::ComPtr<ICoreWebView2Controller> controller_;
  Microsoft::WRL::ComPtr<ICoreWebView2> view_;
  std::vector<std::function<void()>> registrations_;
  // A failed creation of the controller is tried once more, from a new environment.
  bool creation_retried_ = false;
  bool page_ready_ = false;
  std::vector<std::string> pending_events_;
  page::PageLife life_;
  page::ReloadTries reload_tries_;
  // What follows the loss of the page's process, once its wait is over.
  page::AfterLoss::Step next_step_ = page::AfterLoss::Step::reload;
  std::function<void()> cannot_show_;
  std::function<void(bool)> responsiveness_changed_;
  bool unresponsive_ = false;
  // What ends the program once the page has stored what it holds; the page answers the
  // "quitting" event asked under `last_save_ask_`.
  std::function<void()> end_;
  std::uint64_t last_save_ask_ = 0;
  std::optional<std::string> failure_;
  // Cleared when this host goes, so a creation step finishing later does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillet::win32
