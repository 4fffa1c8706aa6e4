#include "windows/webview2_page_host.hpp"

#include <shlwapi.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "core/events.hpp"
#include "page/content.hpp"
#include "page/utf.hpp"
#include "windows/com_callback.hpp"
#include "windows/page_files.hpp"
#include "windows/system_paths.hpp"
#include "windows/text.hpp"
#include "windows/window_services.hpp"

namespace quillet::win32 {

using Microsoft::WRL::ComPtr;

namespace {

std::wstring wide(std::string_view utf8) {
  const std::u16string utf16 = page::utf16_from_utf8(utf8);
  return {reinterpret_cast<const wchar_t*>(utf16.data()), utf16.size()};
}

struct TaskMemFree {
  void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

// The text a WebView2 getter hands over (and this frees), in UTF-8; empty when it gives none.
template <class Getter>
std::string taken_text(Getter get) {
  wchar_t* raw = nullptr;
  const HRESULT result = get(&raw);
  const std::unique_ptr<wchar_t, TaskMemFree> owned(raw);
  if (FAILED(result) || raw == nullptr) return {};
  return page::utf8_from_utf16(reinterpret_cast<const char16_t*>(raw));
}

std::string failure_text(std::string_view what, HRESULT result) {
  return std::string(what) + ": " + system_message(static_cast<DWORD>(result));
}

// `Interface` of `object`, or null when it does not offer it (an older runtime).
template <class Interface, class From>
ComPtr<Interface> query(From* object) {
  ComPtr<Interface> wanted;
  if (object != nullptr) object->QueryInterface(iid_of<Interface>(), reinterpret_cast<void**>(wanted.GetAddressOf()));
  return wanted;
}

page::PageResponse page_response(std::string_view uri) {
  return page::page_response(uri, [](std::string_view file) { return read_embedded(quillet_page_files(), file); });
}

bool shows_own_page(std::string_view uri) { return page::is_of_origin(uri, page::kPageOrigin); }

// The window property that leads the last save's timer back to its page host.
constexpr wchar_t kHostProperty[] = L"quillet.page-host";
// The last save's timer, among the window's timers.
constexpr UINT_PTR kLastSaveTimer = 0x5175;
// Tells of a page that stopped responding from the message loop, not from inside the engine's event.
constexpr UINT_PTR kStoppedRespondingTimer = 0x5176;
// Loads the page again (or gives up) once the wait after its process ended is over.
constexpr UINT_PTR kNextStepTimer = 0x5177;

}  // namespace

WebView2PageHost::WebView2PageHost(CreateEnvironment create_environment, Options options)
    : create_environment_(std::move(create_environment)), options_(std::move(options)) {}

WebView2PageHost::~WebView2PageHost() {
  *alive_ = false;
  if (window_ != nullptr && ::IsWindow(window_)) {
    ::KillTimer(window_, kLastSaveTimer);
    ::KillTimer(window_, kStoppedRespondingTimer);
    ::KillTimer(window_, kNextStepTimer);
    ::RemovePropW(window_, kHostProperty);
  }
  close_view();
}

Status WebView2PageHost::attach(HWND window, platform::MessageHandler handle_message) {
  window_ = window;
  ::SetPropW(window_, kHostProperty, this);
  handle_message_ = std::move(handle_message);
  if (const HRESULT started = create_environment(); FAILED(started)) {
    return fail(failure_text("the web view cannot be created", started));
  }
  return {};
}

HRESULT WebView2PageHost::create_environment() {
  auto done = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [this, alive = alive_](HRESULT result, ICoreWebView2Environment* environment) {
        return *alive ? environment_created(result, environment) : S_OK;
      });
  return create_environment_(options_.user_data_folder, done.Get());
}

// The window is going: the view goes first, while its parent is still there, and no handler
// of it runs after this.
void WebView2PageHost::close_view() {
  for (const auto& remove : std::exchange(registrations_, {})) remove();
  view_.Reset();
  page_ready_ = false;
  if (auto controller = std::exchange(controller_, nullptr)) controller->Close();
}

template <class Source, class Handler>
HRESULT WebView2PageHost::add_handler(Source* source,
                                      HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, EventRegistrationToken*),
                                      HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken),
                                      Handler* handler) {
  EventRegistrationToken token{};
  const HRESULT added = (source->*add)(handler, &token);
  if (SUCCEEDED(added)) {
    registrations_.emplace_back([source = ComPtr<Source>(source), remove, token] { (source.Get()->*remove)(token); });
  }
  return added;
}

HRESULT WebView2PageHost::environment_created(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    fail_late(failure_text("the web view's environment cannot be created", FAILED(result) ? result : E_POINTER));
    return S_OK;
  }
  environment_ = environment;
  auto done = callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [this, alive = alive_](HRESULT created, ICoreWebView2Controller* controller) {
        return *alive ? controller_created(created, controller) : S_OK;
      });
  if (const HRESULT asked = environment_->CreateCoreWebView2Controller(window_, done.Get()); FAILED(asked)) {
    fail_late(failure_text("the web view cannot be created", asked));
  }
  return S_OK;
}

HRESULT WebView2PageHost::controller_created(HRESULT result, ICoreWebView2Controller* controller) {
  // The window went while the view was being made (a quit, the session's end): nothing failed.
  if (result == E_ABORT) return S_OK;
  // A runtime update may have removed the version the environment used; a new one takes the
  // latest. The same environment options can only fail again.
  if (FAILED(result) && result != HRESULT_FROM_WIN32(ERROR_INVALID_STATE) && !creation_retried_) {
    creation_retried_ = true;
    environment_.Reset();
    if (const HRESULT started = create_environment(); SUCCEEDED(started)) return S_OK;
  }
  if (FAILED(result) || controller == nullptr) {
    fail_late(failure_text("the web view cannot be created", FAILED(result) ? result : E_POINTER));
    return S_OK;
  }
  controller_ = controller;
  if (const HRESULT got = controller_->get_CoreWebView2(&view_); FAILED(got) || !view_) {
    fail_late(failure_text("the web view cannot be created", FAILED(got) ? got : E_POINTER));
    return S_OK;
  }
  if (auto ready = set_up_view(); !ready) {
    fail_late(ready.error());
    return S_OK;
  }
  // The window was focused before there was a view to pass the focus on to (at every start).
  if (::GetFocus() == window_) take_focus();
  return S_OK;
}

Status WebView2PageHost::set_up_view() {
  for (auto step : {&WebView2PageHost::apply_settings, &WebView2PageHost::keep_to_the_page,
                    &WebView2PageHost::serve_page_files, &WebView2PageHost::connect_bridge}) {
    if (auto done = (this->*step)(); !done) return done;
  }
  fit_to_window();
  return inject_bridge_then_navigate();
}

Status WebView2PageHost::apply_settings() {
  ComPtr<ICoreWebView2Settings> settings;
  if (const HRESULT got = view_->get_Settings(&settings); FAILED(got) || !settings) {
    return fail(failure_text("the web view's settings cannot be read", FAILED(got) ? got : E_POINTER));
  }
  HRESULT failed = S_OK;
  const auto check = [&failed](HRESULT result) {
    if (FAILED(result) && SUCCEEDED(failed)) failed = result;
  };
  check(settings->put_AreDevToolsEnabled(options_.automation ? TRUE : FALSE));
  check(settings->put_AreDefaultContextMenusEnabled(FALSE));
  check(settings->put_IsStatusBarEnabled(FALSE));
  check(settings->put_IsZoomControlEnabled(FALSE));
  check(settings->put_AreDefaultScriptDialogsEnabled(FALSE));
  check(settings->put_AreHostObjectsAllowed(FALSE));
  // The settings below came with later runtimes; an older one lacks them and keeps its defaults.
  if (auto keys = query<ICoreWebView2Settings3>(settings.Get())) check(keys->put_AreBrowserAcceleratorKeysEnabled(FALSE));
  if (auto autofill = query<ICoreWebView2Settings4>(settings.Get())) {
    check(autofill->put_IsGeneralAutofillEnabled(FALSE));
    check(autofill->put_IsPasswordAutosaveEnabled(FALSE));
  }
  if (auto pinch = query<ICoreWebView2Settings5>(settings.Get())) check(pinch->put_IsPinchZoomEnabled(FALSE));
  if (auto swipe = query<ICoreWebView2Settings6>(settings.Get())) check(swipe->put_IsSwipeNavigationEnabled(FALSE));
  check(controller_->put_ZoomFactor(1.0));
  if (FAILED(failed)) return fail(failure_text("the web view's settings cannot be applied", failed));
  return {};
}

Status WebView2PageHost::keep_to_the_page() {
  HRESULT failed = S_OK;
  const auto check = [&failed](HRESULT result) {
    if (FAILED(result) && SUCCEEDED(failed)) failed = result;
  };
  // Only our own page is ever shown: a navigation elsewhere (a clicked link, a dropped file, a
  // script) is cancelled, in the page and in any frame of it.
  check(add_handler(view_.Get(), &ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,

      callback<ICoreWebView2NavigationStartingEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            if (!shows_own_page(taken_text([args](LPWSTR* uri) { return args->get_Uri(uri); }))) {
              return args->put_Cancel(TRUE);
            }
            // A new document of ours: events wait until it has loaded.
            page_ready_ = false;
            return S_OK;
          })
          .Get()));
  check(add_handler(view_.Get(), &ICoreWebView2::add_FrameNavigationStarting, &ICoreWebView2::remove_FrameNavigationStarting,

      callback<ICoreWebView2NavigationStartingEventHandler>(
          [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            if (shows_own_page(taken_text([args](LPWSTR* uri) { return args->get_Uri(uri); }))) return S_OK;
            return args->put_Cancel(TRUE);
          })
          .Get()));
  check(add_handler(view_.Get(), &ICoreWebView2::add_NavigationCompleted, &ICoreWebView2::remove_NavigationCompleted,

      callback<ICoreWebView2NavigationCompletedEventHandler>(
          [this](ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) {
            BOOL success = FALSE;
            args->get_IsSuccess(&success);
            if (success && shows_own_page(taken_text([sender](LPWSTR* uri) { return sender->get_Source(uri); }))) {
              page_loaded();
            }
            return S_OK;
          })
          .Get()));
  // Handled without a window given: none opens.
  check(add_handler(view_.Get(), &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
callback<ICoreWebView2NewWindowRequestedEventHandler>(
                                          [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                                            return args->put_Handled(TRUE);
                                          })
                                          .Get()));
  // The page asks for no permission: it reads the clipboard through the window shell.
  check(add_handler(view_.Get(), &ICoreWebView2::add_PermissionRequested, &ICoreWebView2::remove_PermissionRequested,
callback<ICoreWebView2PermissionRequestedEventHandler>(
                                           [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                                             return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
                                           })
                                           .Get()));
  if (auto downloads = query<ICoreWebView2_4>(view_.Get())) {
    check(add_handler(downloads.Get(), &ICoreWebView2_4::add_DownloadStarting, &ICoreWebView2_4::remove_DownloadStarting,
callback<ICoreWebView2DownloadStartingEventHandler>(
                                              [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
                                                args->put_Handled(TRUE);
                                                return args->put_Cancel(TRUE);
                                              })
                                              .Get()));
  }
  // A page process that ended is replaced by loading the page again, which then says it was
  // restarted; one that hangs is only busy (a long script, a loaded system) and keeps its page
  // and text: the user chooses to wait or quit. Without the browser process there is no web
  // view left, and the program ends.
  check(add_handler(view_.Get(), &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,

      callback<ICoreWebView2ProcessFailedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            args->get_ProcessFailedKind(&kind);
            if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
              browser_ended();
            } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
              process_ended();
            } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
              page_stopped_responding();
            }
            return S_OK;
          })
          .Get()));
  if (FAILED(failed)) return fail(failure_text("the web view's navigation cannot be guarded", failed));
  return {};
}

Status WebView2PageHost::serve_page_files() {
  // Every request of every kind comes here: our origin is answered from the executable, and
  // everything else is refused before it reaches a network.
  if (const HRESULT added = view_->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
      FAILED(added)) {
    return fail(failure_text("the page's files cannot be served", added));
  }
  if (const HRESULT added = add_handler(view_.Get(), &ICoreWebView2::add_WebResourceRequested, &ICoreWebView2::remove_WebResourceRequested,

          callback<ICoreWebView2WebResourceRequestedEventHandler>(
              [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                serve_request(args);
                return S_OK;
              })
              .Get());
      FAILED(added)) {
    return fail(failure_text("the page's files cannot be served", added));
  }
  return {};
}

void WebView2PageHost::serve_request(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(&request)) || !request) return;
  const page::PageResponse answer =
      page_response(taken_text([&request](LPWSTR* uri) { return request->get_Uri(uri); }));
  ComPtr<IStream> body;
  body.Attach(::SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                  static_cast<UINT>(answer.body.size())));
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(environment_->CreateWebResourceResponse(body.Get(), answer.status, wide(answer.reason).c_str(),
                                                        wide(answer.headers).c_str(), &response))) {
    args->put_Response(response.Get());
  }
}

Status WebView2PageHost::connect_bridge() {
  if (const HRESULT added = add_handler(view_.Get(), &ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived,

          callback<ICoreWebView2WebMessageReceivedEventHandler>(
              [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                answer_web_message(args);
                return S_OK;
              })
              .Get());
      FAILED(added)) {
    return fail(failure_text("the page's messages cannot be received", added));
  }
  return {};
}

Status WebView2PageHost::inject_bridge_then_navigate() {
  auto script = read_embedded(quillet_bridge_files(), "bridge.js");
  if (!script) return fail("the bridge script is missing: " + script.error());
  // The page is loaded only once the script is in place, so its first document has the bridge.
  auto injected = callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      [this, alive = alive_](HRESULT result, LPCWSTR) {
        // Also when the view was closed meanwhile.
        if (!*alive || !view_) return S_OK;
        if (FAILED(result)) {
          fail_late(failure_text("the bridge script cannot be added", result));
          return S_OK;
        }
        if (const HRESULT navigated = view_->Navigate(wide(entry_address()).c_str()); FAILED(navigated)) {
          fail_late(failure_text("the page cannot be loaded", navigated));
        }
        return S_OK;
      });
  if (const HRESULT added = view_->AddScriptToExecuteOnDocumentCreated(wide(*script).c_str(), injected.Get());
      FAILED(added)) {
    return fail(failure_text("the bridge script cannot be added", added));
  }
  return {};
}

void WebView2PageHost::answer_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  const std::string frame = taken_text([args](LPWSTR* text) { return args->TryGetWebMessageAsString(text); });
  page_answered();
  const auto message = page::read_web_message(frame);
  if (!message) return;
  if (!shows_own_page(taken_text([args](LPWSTR* source) { return args->get_Source(source); }))) {
    answer(message->id, fail(std::string(page::kNotOwnPage)));
  } else if (message->kind == page::CallKind::event_done) {
    if (message->id == last_save_ask_) finish_quit();
  } else if (message->kind == page::CallKind::command) {
    answer(message->id, handle_message_(message->body));
  } else {
    answer(message->id, serve_window(window_, message->body));
  }
}

void WebView2PageHost::answer(std::uint64_t id, Result<std::string> result) {
  if (result && result->size() > options_.longest_answer) {
    result = fail(page::oversized_answer(result->size(), options_.longest_answer));
  }
  if (!view_) return;
  const std::wstring envelope = wide(page::answer_envelope(id, result));
  // The engine refuses a text that is no JSON; the page still hears about it.
  if (FAILED(view_->PostWebMessageAsJson(envelope.c_str())) && result) {
    view_->PostWebMessageAsJson(wide(page::answer_envelope(id, fail(std::string(page::kAnswerNotJson)))).c_str());
  }
}

void WebView2PageHost::page_loaded() {
  page_ready_ = true;
  life_.loaded();
  reload_tries_.loaded();
  for (const auto& event : std::exchange(pending_events_, {})) post(page::event_envelope(event));
}

void WebView2PageHost::emit(std::string_view event) {
  if (!page_ready_) {
    pending_events_.emplace_back(event);
    return;
  }
  post(page::event_envelope(event));
}

// The page is gone with its process, and a quit waits for it no longer. It comes back in a new
// process, and says so: its address tells it. One that keeps ending right away is tried a few
// times, each after a longer wait, and then the user is told it cannot be shown: a page that
// cannot start would otherwise start again for ever.
void WebView2PageHost::process_ended() {
  page_ready_ = false;
  page_answered();
  finish_quit();
  life_.process_ended();
  if (life_.quitting()) return;
  const page::AfterLoss next = reload_tries_.ended();
  next_step_ = next.step;
  take_next_step_after(next.wait);
}

void WebView2PageHost::take_next_step_after(std::chrono::milliseconds wait) {
  ::SetTimer(window_, kNextStepTimer, std::max<UINT>(USER_TIMER_MINIMUM, static_cast<UINT>(wait.count())),
             &on_next_step_due);
}

void CALLBACK WebView2PageHost::on_next_step_due(HWND window, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(window, timer);
  auto* host = static_cast<WebView2PageHost*>(::GetPropW(window, kHostProperty));
  if (host == nullptr || host->life_.quitting()) return;
  if (host->next_step_ == page::AfterLoss::Step::give_up) {
    if (host->cannot_show_) host->cannot_show_();
  } else if (host->view_) {
    host->view_->Navigate(wide(page::restarted_address(host->entry_address())).c_str());
  }
}

void WebView2PageHost::watch_showing(std::function<void()> cannot_show) { cannot_show_ = std::move(cannot_show); }

void WebView2PageHost::try_again() {
  reload_tries_.try_again();
  next_step_ = page::AfterLoss::Step::reload;
  take_next_step_after(std::chrono::milliseconds(0));
}

// The web view is gone with its browser process: nothing is posted to it any more. During a
// quit (a sign-out ends the engine's processes too) that is the end the quit waited for.
void WebView2PageHost::browser_ended() {
  registrations_.clear();
  view_.Reset();
  controller_.Reset();
  page_ready_ = false;
  if (life_.quitting()) {
    finish_quit();
  } else {
    fail_late("the web view's browser process has ended");
  }
}

// The engine raises this again every few seconds until the page answers: the user is asked
// once for each spell.
void WebView2PageHost::page_stopped_responding() {
  if (unresponsive_ || life_.quitting()) return;
  unresponsive_ = true;
  ::SetTimer(window_, kStoppedRespondingTimer, USER_TIMER_MINIMUM, &on_stopped_responding);
}

void CALLBACK WebView2PageHost::on_stopped_responding(HWND window, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(window, timer);
  auto* host = static_cast<WebView2PageHost*>(::GetPropW(window, kHostProperty));
  if (host != nullptr && host->unresponsive_ && host->responsiveness_changed_) host->responsiveness_changed_(false);
}

void WebView2PageHost::page_answered() {
  if (std::exchange(unresponsive_, false) && responsiveness_changed_) responsiveness_changed_(true);
}

void WebView2PageHost::watch_responsiveness(std::function<void(bool responsive)> changed) {
  responsiveness_changed_ = std::move(changed);
}

void WebView2PageHost::quit(std::function<void()> end) {
  if (!life_.start_quit() || !page_ready_ || !view_) {
    end();
    return;
  }
  end_ = std::move(end);
  post(page::event_envelope(events::kQuitting, ++last_save_ask_));
  ::SetTimer(window_, kLastSaveTimer, static_cast<UINT>(page::kLastSaveWait.count()), &on_last_save_overdue);
}

page::CloseStep WebView2PageHost::close_step() const {
  return life_.on_close_request(!unresponsive_);
}

void WebView2PageHost::finish_quit() {
  if (window_ != nullptr) ::KillTimer(window_, kLastSaveTimer);
  if (auto end = std::exchange(end_, nullptr)) end();
}

void CALLBACK WebView2PageHost::on_last_save_overdue(HWND window, UINT, UINT_PTR, DWORD) {
  if (auto* host = static_cast<WebView2PageHost*>(::GetPropW(window, kHostProperty))) host->finish_quit();
}

void WebView2PageHost::post(const std::string& json) {
  if (view_) view_->PostWebMessageAsJson(wide(json).c_str());
}

void WebView2PageHost::fit_to_window() {
  if (!controller_ || window_ == nullptr) return;
  RECT client{};
  if (::GetClientRect(window_, &client)) controller_->put_Bounds(client);
}

void WebView2PageHost::follow_window_move() {
  if (controller_) controller_->NotifyParentWindowPositionChanged();
}

void WebView2PageHost::take_focus() {
  if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

std::string WebView2PageHost::entry_address() const { return std::string(page::kPageOrigin) + "/" + options_.entry; }

Status WebView2PageHost::outcome() const {
  if (failure_) return fail(*failure_);
  return {};
}

void WebView2PageHost::fail_late(const std::string& text) {
  if (!failure_) failure_ = text;
  ::PostQuitMessage(0);
}

Result<std::unique_ptr<PageHost>> make_page_host(const AppConfig& config) {
  auto create = load_webview2();
  if (!create) return fail(create.error());
  auto folder = local_app_data_dir(config.identifier);
  if (!folder) return fail("the web view's profile folder cannot be found: " + folder.error());
  const char* automation = std::getenv("QUILLET_AUTOMATION");
  return std::make_unique<WebView2PageHost>(
      std::move(*create), WebView2PageHost::Options{(*folder / L"WebView2").wstring(),
                                                    automation != nullptr && std::string_view(automation) == "1",
                                                    std::string(config.page_entry), kLongestPageAnswer});
}

}  // namespace quillet::win32
