/*
 * Plays the WebView2 engine inside the test process, so that page host code can run without a
 * browser. Creation goes step by step: the environment keeps the completion handler it is given,
 * complete_controller() invokes it later, and the controller then hands out its view. The view
 * keeps the handlers registered on it, and a test invokes them with argument objects whose fields
 * show afterwards what the handler decided. The doubles count references as COM objects do. The
 * repeated unresponsive event and the watch on the parent window both depend on the thread
 * handling its messages.
 */
#pragma once

// Test doubles of the WebView2 interfaces the page host uses. Each records what the page host
// asks of it, and the test raises the web view's events through the handlers the page host
// registered. Every method the page host does not call answers E_NOTIMPL (the generated
// NotImplemented bases), so a call the doubles do not expect shows as a failure.

#include <WebView2.h>
#include <commctrl.h>
#include <webview2_iids.hpp>
#include <webview2_not_implemented.hpp>
#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "page/utf.hpp"

namespace quillet::win32::testing {

using Microsoft::WRL::ComPtr;

// Null becomes an empty text. The cast relies on wchar_t being 16 bits wide, as it is on Windows,
// and the text must end with a zero.
inline std::string utf8(const wchar_t* text) {
  return text == nullptr ? std::string() : page::utf8_from_utf16(reinterpret_cast<const char16_t*>(text));
}

// A copy of `text` in memory the receiver frees with CoTaskMemFree, as WebView2 hands texts out.
inline HRESULT hand_out(const std::string& text, LPWSTR* out) {
  const std::u16string wide = page::utf16_from_utf8(text);
  // The size counts UTF-16 units, not characters, plus one for the closing zero: "hi" takes 3
  // units, 6 bytes, and so does a single emoji, which is a surrogate pair.
  auto* copy = static_cast<wchar_t*>(::CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
  std::copy(wide.begin(), wide.end(), copy);
  copy[wide.size()] = L'\0';
  *out = copy;
  return S_OK;
}

// Hands `object` out as `Interface`, with a reference for the receiver.
template <class Interface, class Object>
HRESULT give(const ComPtr<Object>& object, Interface** out) {
  *out = object.Get();
  (*out)->AddRef();
  return S_OK;
}

// IUnknown for a double of `Base` (a NotImplemented class), answering for each of `Interfaces`.
template <class Base, class... Interfaces>
class Double : public Base {
 public:
  // The same pointer goes out for each listed interface, so `Interfaces` must form one line of
  // inheritance that ends in `Base`; an interface from a second branch would need a cast of its
  // own.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (IsEqualIID(iid, IID_IUnknown) || (IsEqualIID(iid, iid_of<Interfaces>()) || ...)) {
      *object = static_cast<Base*>(this);
      this->AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The count is a plain integer, so references to a double must be taken and dropped on one
  // thread.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first because the member is gone once `delete this` has run.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Virtual, so that `delete this` in Release() runs the derived destructor; the view stops its
  // timer there and the environment its watch on the window.
  virtual ~Double() = default;

 private:
  // Starts at the creator's own reference, which make_double() takes over.
  ULONG references_ = 1;
};

template <class T, class... Args>
ComPtr<T> make_double(Args&&... args) {
  ComPtr<T> made;
  // Attach adopts the reference the object is born with. Assigning the pointer would add a second
  // one, and the count would never come back to 0.
  made.Attach(new T(std::forward<Args>(args)...));
  return made;
}

// The setting's name becomes the key: put_IsZoomControlEnabled(FALSE) leaves
// values["IsZoomControlEnabled"] == false. A later call for the same setting overwrites the
// earlier one.
#define QUILLET_RECORDED_SETTING(name)                                   \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {            \
    values[#name] = value != FALSE;                                      \
    return S_OK;                                                         \
  }

class SettingsDouble final
    : public Double<NotImplementedICoreWebView2Settings6, ICoreWebView2Settings, ICoreWebView2Settings2,
                    ICoreWebView2Settings3, ICoreWebView2Settings4, ICoreWebView2Settings5, ICoreWebView2Settings6> {
 public:
  // A setting that was not written has no entry, which differs from one written as false;
  // comparing the whole map therefore shows both forgotten and unexpected settings.
  std::map<std::string, bool> values;
  QUILLET_RECORDED_SETTING(AreDevToolsEnabled)
  QUILLET_RECORDED_SETTING(AreDefaultContextMenusEnabled)
  QUILLET_RECORDED_SETTING(IsStatusBarEnabled)
  QUILLET_RECORDED_SETTING(IsZoomControlEnabled)
  QUILLET_RECORDED_SETTING(AreDefaultScriptDialogsEnabled)
  QUILLET_RECORDED_SETTING(AreHostObjectsAllowed)
  QUILLET_RECORDED_SETTING(AreBrowserAcceleratorKeysEnabled)
  QUILLET_RECORDED_SETTING(IsGeneralAutofillEnabled)
  QUILLET_RECORDED_SETTING(IsPasswordAutosaveEnabled)
  QUILLET_RECORDED_SETTING(IsPinchZoomEnabled)
  QUILLET_RECORDED_SETTING(IsSwipeNavigationEnabled)
};

#undef QUILLET_RECORDED_SETTING

class NavigationStartingArgs final
    : public Double<NotImplementedICoreWebView2NavigationStartingEventArgs, ICoreWebView2NavigationStartingEventArgs> {
 public:
  // Inside the parentheses `uri` is the parameter, outside them the member.
  explicit NavigationStartingArgs(std::string uri) : uri(std::move(uri)) {}
  std::string uri;
  bool cancelled = false;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return hand_out(uri, out); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancelled = cancel != FALSE;
    return S_OK;
  }
};

class NavigationCompletedArgs final
    : public Double<NotImplementedICoreWebView2NavigationCompletedEventArgs, ICoreWebView2NavigationCompletedEventArgs> {
 public:
  explicit NavigationCompletedArgs(bool success) : success(success) {}
  bool success;
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* out) override {
    *out = success ? TRUE : FALSE;
    return S_OK;
  }
};

class NewWindowArgs final
    : public Double<NotImplementedICoreWebView2NewWindowRequestedEventArgs, ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  // In WebView2, handled without a new window supplied means that none opens, so this flag alone
  // shows a refusal.
  bool handled = false;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value != FALSE;
    return S_OK;
  }
};

class PermissionArgs final
    : public Double<NotImplementedICoreWebView2PermissionRequestedEventArgs, ICoreWebView2PermissionRequestedEventArgs> {
 public:
  // Empty until a handler decides, so a request left undecided can be told from one answered with
  // the default state.
  std::optional<COREWEBVIEW2_PERMISSION_STATE> state;
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override {
    state = value;
    return S_OK;
  }
};

class DownloadArgs final
    : public Double<NotImplementedICoreWebView2DownloadStartingEventArgs, ICoreWebView2DownloadStartingEventArgs> {
 public:
  bool cancelled = false;
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancelled = value != FALSE;
    return S_OK;
  }
  // Accepted but not recorded: without this override the call would answer E_NOTIMPL, and
  // `cancelled` is what a test looks at.
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL) override { return S_OK; }
};

class ProcessFailedArgs final
    : public Double<NotImplementedICoreWebView2ProcessFailedEventArgs, ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind(kind) {}
  COREWEBVIEW2_PROCESS_FAILED_KIND kind;
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* out) override {
    *out = kind;
    return S_OK;
  }
};

class WebMessageArgs final
    : public Double<NotImplementedICoreWebView2WebMessageReceivedEventArgs, ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // The source is given apart from the text, so a test can send a well-formed call from a foreign
  // page and see it refused.
  WebMessageArgs(std::string source, std::string text) : source(std::move(source)), text(std::move(text)) {}
  std::string source;
  std::string text;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return hand_out(source, out); }
  // Every message counts as a string here; WebView2 itself answers E_INVALIDARG when the page
  // posted something else.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override { return hand_out(text, out); }
};

class ResourceRequest final
    : public Double<NotImplementedICoreWebView2WebResourceRequest, ICoreWebView2WebResourceRequest> {
 public:
  explicit ResourceRequest(std::string uri) : uri(std::move(uri)) {}
  std::string uri;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return hand_out(uri, out); }
};

// What the page host answered a request with.
class ResourceResponse final
    : public Double<NotImplementedICoreWebView2WebResourceResponse, ICoreWebView2WebResourceResponse> {
 public:
  int status = 0;
  std::string reason;
  std::string headers;
  std::string body;
};

class ResourceRequestedArgs final
    : public Double<NotImplementedICoreWebView2WebResourceRequestedEventArgs,
                    ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit ResourceRequestedArgs(std::string uri) : request(make_double<ResourceRequest>(std::move(uri))) {}
  ComPtr<ResourceRequest> request;
  // Null until the page host answers, which shows a request it let through. Tests cast it back to
  // ResourceResponse, which holds as long as the response came from EnvironmentDouble.
  ComPtr<ICoreWebView2WebResourceResponse> response;
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    return give(request, out);
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override {
    response = value;
    return S_OK;
  }
};

class WebViewDouble final
    : public Double<NotImplementedICoreWebView2_4, ICoreWebView2, ICoreWebView2_2, ICoreWebView2_3, ICoreWebView2_4> {
 public:
  // The timer map holds plain pointers, so a view that went away while hanging would be called
  // after its end.
  ~WebViewDouble() override { resume(); }

  // The page's process stops responding. As WebView2.idl says of ProcessFailed: "Unresponsiveness
  // | ... will run every few seconds until the process becomes responsive again"; here every
  // `every_ms` (few seconds would make slow tests), from the thread's message loop.
  void hang(UINT every_ms) {
    // The first event comes at once, inside this call, so a process_failed handler must already be
    // registered. With `every_ms` 30, events come at 0 ms and then about every 30 ms while
    // messages are handled.
    raise_unresponsive();
    // Without a window the system ignores the id passed in and chooses one itself, so the returned
    // id has to be kept. There is room for one: call resume() before hanging again.
    hang_timer_ = ::SetTimer(nullptr, 0, every_ms, &on_hang_timer);
    hanging()[hang_timer_] = this;
  }
  void resume() {
    // 0 means no timer runs, so a second resume(), or the destructor after one, does nothing.
    if (hang_timer_ == 0) return;
    ::KillTimer(nullptr, hang_timer_);
    hanging().erase(std::exchange(hang_timer_, 0));
  }
  // How often the unresponsive kind was raised; read by a test's other thread.
  std::atomic<int> unresponsive_raised = 0;

  ComPtr<SettingsDouble> settings = make_double<SettingsDouble>();
  // In the order the page host asked: "filter <uri> <context>", "script", "navigate <uri>",
  // "reload".
  std::vector<std::string> calls;
  std::wstring script;
  // Kept and not invoked here: the test decides when the script counts as added, and can look at
  // the calls made before that.
  ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> script_added;
  std::vector<std::string> posted;
  // Runs with each text posted, as the page receives it.
  std::function<void(const std::string&)> on_post;
  std::string source;
  // Set to refuse the next posts as no JSON, as the engine does.
  bool refuse_posts = false;

  // Each handler below is null until it is added and again after it is removed; meanwhile the view
  // holds a reference to it.
  ComPtr<ICoreWebView2NavigationStartingEventHandler> navigation_starting;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> frame_navigation_starting;
  ComPtr<ICoreWebView2NavigationCompletedEventHandler> navigation_completed;
  ComPtr<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested;
  ComPtr<ICoreWebView2PermissionRequestedEventHandler> permission_requested;
  ComPtr<ICoreWebView2DownloadStartingEventHandler> download_starting;
  ComPtr<ICoreWebView2ProcessFailedEventHandler> process_failed;
  ComPtr<ICoreWebView2WebResourceRequestedEventHandler> resource_requested;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> message_received;

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override { return give(settings, out); }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return hand_out(source, out); }
  // Records the request and nothing more: `source` stays as it was and no navigation event follows
  // until the test raises one.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    calls.push_back("navigate " + utf8(uri));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    calls.emplace_back("reload");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR text, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override {
    calls.emplace_back("script");
    script = text;
    script_added = done;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    // The context is written as its number, so a filter for all addresses and all contexts reads
    // "filter * 0".
    calls.push_back("filter " + utf8(uri) + " " + std::to_string(static_cast<int>(context)));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    // Refused before anything is recorded, so `posted` holds just the texts that were accepted.
    if (refuse_posts) return E_INVALIDARG;
    posted.push_back(utf8(json));
    // Runs inside the page host's own post call, so an answer sent from here re-enters the page
    // host before that call returns; tests put it off with a timer. The text refers into `posted`,
    // which must not grow or be cleared while it is in use.
    if (on_post) on_post(posted.back());
    return S_OK;
  }

  // The events whose handlers were removed, in order.
  std::vector<std::string> removed;

// One handler for each event, with 1 as its token; a second add replaces the first. Removing with
// token 1 drops the handler and notes the event; removing again finds no handler and answers
// E_INVALIDARG without a second note, so `removed` lists real removals.
#define QUILLET_KEPT_HANDLER(event, member, Handler)                                         \
  HRESULT STDMETHODCALLTYPE add_##event(Handler* handler, EventRegistrationToken* token) override { \
    member = handler;                                                                         \
    token->value = 1;                                                                         \
    return S_OK;                                                                              \
  }                                                                                           \
  HRESULT STDMETHODCALLTYPE remove_##event(EventRegistrationToken token) override {            \
    if (token.value != 1 || !member) return E_INVALIDARG;                                     \
    member = nullptr;                                                                         \
    removed.emplace_back(#event);                                                             \
    return S_OK;                                                                              \
  }
  QUILLET_KEPT_HANDLER(NavigationStarting, navigation_starting, ICoreWebView2NavigationStartingEventHandler)
  QUILLET_KEPT_HANDLER(FrameNavigationStarting, frame_navigation_starting, ICoreWebView2NavigationStartingEventHandler)
  QUILLET_KEPT_HANDLER(NavigationCompleted, navigation_completed, ICoreWebView2NavigationCompletedEventHandler)
  QUILLET_KEPT_HANDLER(NewWindowRequested, new_window_requested, ICoreWebView2NewWindowRequestedEventHandler)
  QUILLET_KEPT_HANDLER(PermissionRequested, permission_requested, ICoreWebView2PermissionRequestedEventHandler)
  QUILLET_KEPT_HANDLER(DownloadStarting, download_starting, ICoreWebView2DownloadStartingEventHandler)
  QUILLET_KEPT_HANDLER(ProcessFailed, process_failed, ICoreWebView2ProcessFailedEventHandler)
  QUILLET_KEPT_HANDLER(WebResourceRequested, resource_requested, ICoreWebView2WebResourceRequestedEventHandler)
  QUILLET_KEPT_HANDLER(WebMessageReceived, message_received, ICoreWebView2WebMessageReceivedEventHandler)
#undef QUILLET_KEPT_HANDLER

 private:
  // One map for all views, since the timer callback gets an id and no object. It has no lock:
  // hang(), resume() and the callback belong on the same thread.
  static std::map<UINT_PTR, WebViewDouble*>& hanging() {
    static std::map<UINT_PTR, WebViewDouble*> doubles;
    return doubles;
  }
  static void CALLBACK on_hang_timer(HWND, UINT, UINT_PTR timer, DWORD) {
    // KillTimer leaves a timer message already in the queue, so the callback can still come after
    // resume(); the id is then no longer in the map and nothing is raised.
    if (auto found = hanging().find(timer); found != hanging().end()) found->second->raise_unresponsive();
  }
  void raise_unresponsive() {
    // Counted before the handler runs, so another thread sees the event even while the handler is
    // still busy, for example with a box.
    ++unresponsive_raised;
    // The arguments live until Invoke returns; a handler that needs them longer must take its own
    // reference.
    process_failed->Invoke(
        this, make_double<ProcessFailedArgs>(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE).Get());
  }
  UINT_PTR hang_timer_ = 0;
};

class ControllerDouble final : public Double<NotImplementedICoreWebView2Controller, ICoreWebView2Controller> {
 public:
  ComPtr<WebViewDouble> view = make_double<WebViewDouble>();
  // Empty until the view is first placed, which differs from being placed in an empty rectangle.
  std::optional<RECT> bounds;
  std::optional<double> zoom;
  int focus_moves = 0;
  int position_notices = 0;
  bool closed = false;
  // The window the view was made in, and whether it still existed when the view was closed.
  HWND parent = nullptr;
  bool parent_there_at_close = false;

  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override { return give(view, out); }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
    bounds = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double value) override {
    zoom = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    ++focus_moves;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    ++position_notices;
    return S_OK;
  }
  // Leaves the view's handlers alone, so those in the view's `removed` list were removed by the
  // page host itself.
  HRESULT STDMETHODCALLTYPE Close() override {
    closed = true;
    parent_there_at_close = ::IsWindow(parent) != FALSE;
    return S_OK;
  }
};

class EnvironmentDouble final : public Double<NotImplementedICoreWebView2Environment, ICoreWebView2Environment> {
 public:
  HWND parent = nullptr;
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> controller_wanted;

  // The window's subclass carries this object's address as its id and must not outlive it.
  ~EnvironmentDouble() override { stop_watching_parent(); }

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND window, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override {
    parent = window;
    // Returning with the creation still open lets a test act in between, such as focusing or
    // destroying the window.
    controller_wanted = done;
    ::SetWindowSubclass(window, &abort_when_destroyed, reinterpret_cast<UINT_PTR>(this), 0);
    return S_OK;
  }

  // Finishes the controller's creation with `result` (the controller in the window the view
  // was asked for, or none).
  void complete_controller(HRESULT result, ControllerDouble* controller) {
    // The watch ends first, so that destroying the window later does not complete the same
    // creation twice.
    stop_watching_parent();
    if (controller != nullptr) controller->parent = parent;
    // The member is cleared before the call, so a handler that asks for another controller during
    // it leaves its new request in place. A creation must be pending when this is called.
    std::exchange(controller_wanted, nullptr)->Invoke(result, controller);
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** out) override {
    auto response = make_double<ResourceResponse>();
    response->status = status;
    response->reason = utf8(reason);
    response->headers = utf8(headers);
    char buffer[4096];
    ULONG read = 0;
    // Reads until nothing more comes: 10000 bytes arrive as 4096, 4096 and 1808, then 0 ends the
    // loop. The count is checked because a stream may report its end with a success code. A null
    // stream leaves the body empty.
    while (content != nullptr && SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0) {
      response->body.append(buffer, read);
    }
    return give(response, out);
  }

 private:
  // "The creation will fail with E_ABORT if parentWindow is destroyed before the creation is
  // finished. If this is caused by a call to DestroyWindow, the creation completed handler will
  // be invoked before DestroyWindow returns" (WebView2.idl, CreateCoreWebView2Controller).
  static LRESULT CALLBACK abort_when_destroyed(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR self,
                                               DWORD_PTR) {
    // The subclass id is the environment's address. Completing removes this subclass from within
    // its own call; the message still goes on below, so the window's own procedure sees
    // WM_DESTROY.
    if (message == WM_DESTROY) reinterpret_cast<EnvironmentDouble*>(self)->complete_controller(E_ABORT, nullptr);
    return ::DefSubclassProc(window, message, wparam, lparam);
  }
  void stop_watching_parent() {
    // `parent` keeps its value, because complete_controller() hands it to the controller
    // afterwards; a repeated call finds no subclass left to remove.
    if (parent != nullptr) ::RemoveWindowSubclass(parent, &abort_when_destroyed, reinterpret_cast<UINT_PTR>(this));
  }
};

}  // namespace quillet::win32::testing
