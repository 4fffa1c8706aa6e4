#include "windows/webview2_page_host.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/app_config.hpp"
#include "page/reload_tries.hpp"
#include "json/json_writer.hpp"
#include "shell/dispatcher.hpp"
#include "webview2_doubles.hpp"
#include "window_support.hpp"
#include "windows/not_responding_dialog.hpp"
#include "windows/quit_request.hpp"
#include "windows/windows_platform.hpp"

namespace quillet::win32 {
namespace {

using namespace quillet::win32::testing;

constexpr char kOwnPage[] = "http://quillet.localhost/index.html";
constexpr char kQuitting[] = R"({"event":"quitting","ask":1})";

// Runs `action` from the calling thread's message loop a moment later, as the page's answers
// arrive.
void run_soon(std::function<void()> action) {
  static std::function<void()> pending;
  pending = std::move(action);
  ::SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    if (auto run = std::exchange(pending, nullptr)) run();
  });
}

// The Windows platform with the WebView2 page host over the test doubles: a real window, a
// real dispatcher with one command ("echo", answering its `text`), and an environment double
// the test completes step by step.
class PageHostTest : public ::testing::Test {
 public:
  PageHostTest() {
    become_dpi_aware();
    registered = dispatcher.add("echo",
                             [](const shell::Arguments& args) -> shell::CommandResult {
                               auto text = args.string("text");
                               if (!text) return fail(text.error());
                               if (*text == "fail") return fail("无法读取历史记录: caf\xe9");
                               return json::quoted(*text);
                             });
  }

  void SetUp() override {
    ASSERT_EQ(registered, Status());
    build();
  }

  // A new platform and page host over the current doubles.
  void build() {
    system.reset();
    auto page = std::make_unique<WebView2PageHost>(
        [this](const std::wstring& folder, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
          user_data_folder = folder;
          environment_wanted = done;
          ++environments_made;
          return creation_result;
        },
        WebView2PageHost::Options{L"C:\\profile", false, "index.html", longest_answer});
    host = page.get();
    platform::WindowEventHandlers handlers;
    handlers.close_requested = [] { return true; };
    system = std::make_unique<WindowsPlatform>(
        kAppConfig, std::move(page), [this](std::string_view message) { return dispatcher.dispatch_message(message); },
        std::move(handlers));
  }

  // Creates the window and completes the environment and the controller.
  void start() {
    ASSERT_EQ(system->create_window(), Status());
    complete_creation();
  }

  void complete_creation() {
    ASSERT_TRUE(environment_wanted);
    environment_wanted->Invoke(S_OK, environment.Get());
    ASSERT_TRUE(environment->controller_wanted);
    environment->complete_controller(S_OK, controller.Get());
  }

  // Starts, lets the bridge script in, and loads the page.
  void start_and_load() {
    start();
    load_page();
  }

  void load_page() {
    ASSERT_TRUE(view().script_added);
    view().script_added->Invoke(S_OK, L"script");
    complete_navigation(kOwnPage, true);
  }

  void complete_navigation(const std::string& uri, bool success) {
    view().source = uri;
    auto starting = make_double<NavigationStartingArgs>(uri);
    view().navigation_starting->Invoke(&view(), starting.Get());
    view().navigation_completed->Invoke(&view(), make_double<NavigationCompletedArgs>(success).Get());
  }

  void send(const std::string& frame, const std::string& source = kOwnPage) {
    view().message_received->Invoke(&view(), make_double<WebMessageArgs>(source, frame).Get());
  }

  WebViewDouble& view() { return *controller->view.Get(); }

  shell::Dispatcher dispatcher;
  Status registered;
  std::size_t longest_answer = kLongestPageAnswer;
  HRESULT creation_result = S_OK;
  std::wstring user_data_folder;
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> environment_wanted;
  int environments_made = 0;
  ComPtr<EnvironmentDouble> environment = make_double<EnvironmentDouble>();
  ComPtr<ControllerDouble> controller = make_double<ControllerDouble>();
  WebView2PageHost* host = nullptr;
  std::unique_ptr<WindowsPlatform> system;
};

TEST_F(PageHostTest, PutsTheViewInTheWindowWithItsSettingsAndGuardsBeforeThePage) {
  start();
  EXPECT_EQ(user_data_folder, L"C:\\profile");
  EXPECT_EQ(environment->parent, system->window_handle());
  const std::map<std::string, bool> expected{
      {"AreDevToolsEnabled", false},          {"AreDefaultContextMenusEnabled", false},
      {"IsStatusBarEnabled", false},          {"IsZoomControlEnabled", false},
      {"AreDefaultScriptDialogsEnabled", false}, {"AreHostObjectsAllowed", false},
      {"AreBrowserAcceleratorKeysEnabled", false}, {"IsGeneralAutofillEnabled", false},
      {"IsPasswordAutosaveEnabled", false},   {"IsPinchZoomEnabled", false},
      {"IsSwipeNavigationEnabled", false},
  };
  EXPECT_EQ(view().settings->values, expected);
  EXPECT_EQ(controller->zoom, 1.0);
  for (const auto* handler : {static_cast<IUnknown*>(view().navigation_starting.Get()),
                              static_cast<IUnknown*>(view().frame_navigation_starting.Get()),
                              static_cast<IUnknown*>(view().new_window_requested.Get()),
                              static_cast<IUnknown*>(view().permission_requested.Get()),
                              static_cast<IUnknown*>(view().download_starting.Get()),
                              static_cast<IUnknown*>(view().process_failed.Get()),
                              static_cast<IUnknown*>(view().resource_requested.Get()),
                              static_cast<IUnknown*>(view().message_received.Get())}) {
    EXPECT_NE(handler, nullptr);
  }
  // Every request comes to the page host; the page waits for the bridge script.
  const std::string all = "filter * " + std::to_string(static_cast<int>(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL));
  EXPECT_EQ(view().calls, (std::vector<std::string>{all, "script"}));
  EXPECT_NE(view().script.find(L"Object.defineProperty(window, \"quillet\""), std::wstring::npos);

  view().script_added->Invoke(S_OK, L"script");
  EXPECT_EQ(view().calls.back(), std::string("navigate ") + kOwnPage);
}

TEST_F(PageHostTest, ServesThePageFilesFromTheExecutableAndRefusesEveryOtherRequest) {
  start();
  struct Case {
    const char* uri;
    int status;
    const char* type;
    const char* body_start;
  };
  const Case cases[] = {
      {"http://quillet.localhost/", 200, "Content-Type: text/html; charset=utf-8", "<!"},
      {"http://quillet.localhost/index.html?x=1", 200, "Content-Type: text/html; charset=utf-8", "<!"},
      {"http://quillet.localhost/assets/app.css", 200, "Content-Type: text/css; charset=utf-8", ""},
      {"http://quillet.localhost/assets/main.js", 200, "Content-Type: text/javascript; charset=utf-8", ""},
      {"http://quillet.localhost/assets/missing.js", 404, "Content-Type: text/plain", "not found"},
      {"http://quillet.localhost/../index.html", 404, "Content-Type: text/plain", "not found"},
      {"https://quillet.localhost/index.html", 403, "", ""},
      {"http://quillet.localhost.example/index.html", 403, "", ""},
      {"http://203.0.113.7/", 403, "", ""},
  };
  for (const auto& c : cases) {
    auto args = make_double<ResourceRequestedArgs>(c.uri);
    view().resource_requested->Invoke(&view(), args.Get());
    ASSERT_TRUE(args->response) << c.uri;
    const auto& response = *static_cast<ResourceResponse*>(args->response.Get());
    EXPECT_EQ(response.status, c.status) << c.uri;
    EXPECT_TRUE(response.headers.starts_with(c.type)) << c.uri << ": " << response.headers;
    EXPECT_TRUE(response.body.starts_with(c.body_start)) << c.uri;
    const bool served = c.status == 200;
    EXPECT_EQ(response.headers.find("Content-Security-Policy: default-src 'self'") != std::string::npos, served)
        << c.uri;
    if (served) {
      EXPECT_GT(response.body.size(), 100u) << c.uri << " arrives whole, unpacked";
    }
  }
}

TEST_F(PageHostTest, AnswersEachCallThroughTheDispatcherWithItsValue) {
  start_and_load();
  struct Case {
    const char* frame;
    const char* source;
    const char* posted;  // nothing for a frame that is no call
  };
  const Case cases[] = {
      {R"(c1:{"cmd":"echo","args":{"text":"ü 😀"}})", kOwnPage, R"({"id":1,"ok":"ü 😀"})"},
      {R"(c2:{"cmd":"echo","args":{"text":"fail"}})", kOwnPage, "{\"id\":2,\"error\":\"无法读取历史记录: caf\xef\xbf\xbd\"}"},
      {R"(c3:{"cmd":"Echo","args":{}})", kOwnPage, nullptr},  // filled in below: the dispatcher's own error
      {R"(c4:{"cmd":"echo","args":{"text":"x"}})", "http://quillet.localhost.example/",
       R"({"id":4,"error":"bridge: calls are answered only for the program's own page"})"},
      {"s5:no-such-service", kOwnPage, R"({"id":5,"error":"bridge: no such window service"})"},
      {"s6:toggle-maximize", kOwnPage, R"({"id":6,"ok":null})"},
      {"not a call", kOwnPage, nullptr},
  };
  for (const auto& c : cases) {
    view().posted.clear();
    send(c.frame, c.source);
    if (std::string_view(c.frame).starts_with("c3:")) {
      ASSERT_EQ(view().posted.size(), 1u);
      EXPECT_TRUE(view().posted[0].starts_with(R"({"id":3,"error":"bridge: )")) << view().posted[0];
      continue;
    }
    if (c.posted == nullptr) {
      EXPECT_TRUE(view().posted.empty()) << c.frame;
      continue;
    }
    EXPECT_EQ(view().posted, std::vector<std::string>{c.posted}) << c.frame;
  }
  EXPECT_TRUE(::IsZoomed(system->window_handle())) << "toggle-maximize maximized the window";
}

class SmallPageTest : public PageHostTest {
 protected:
  SmallPageTest() { longest_answer = 16; }
};

TEST_F(SmallPageTest, RefusesAnAnswerTooLargeForThePageAndOneTheEngineTakesForNoJson) {
  start_and_load();
  send(R"(c1:{"cmd":"echo","args":{"text":"a text longer than sixteen bytes"}})");
  ASSERT_EQ(view().posted.size(), 1u);
  EXPECT_EQ(view().posted[0], R"({"id":1,"error":"bridge: the answer is too large for the page: 0 MiB, more than 0 MiB"})");

  view().refuse_posts = true;
  send(R"(c2:{"cmd":"echo","args":{"text":"x"}})");
  EXPECT_EQ(view().posted.size(), 1u) << "the refused answer is not posted";
}

TEST_F(PageHostTest, HoldsEventsUntilThePageHasLoadedThenDeliversThemInOrder) {
  host->emit("dock-collapsed");  // before the view exists
  start();
  view().script_added->Invoke(S_OK, L"script");
  host->emit("dock-expanded");
  EXPECT_TRUE(view().posted.empty());
  complete_navigation("http://quillet.localhost/index.html", false);
  EXPECT_TRUE(view().posted.empty()) << "a failed load delivers nothing";

  complete_navigation(kOwnPage, true);
  EXPECT_EQ(view().posted,
            (std::vector<std::string>{R"({"event":"dock-collapsed"})", R"({"event":"dock-expanded"})"}));
  host->emit("close-choice-requested");
  EXPECT_EQ(view().posted.back(), R"({"event":"close-choice-requested"})");

  // A reload holds them again until the new document has loaded.
  view().posted.clear();
  view().navigation_starting->Invoke(&view(), make_double<NavigationStartingArgs>(kOwnPage).Get());
  host->emit("tray-expand-requested");
  EXPECT_TRUE(view().posted.empty());
  view().navigation_completed->Invoke(&view(), make_double<NavigationCompletedArgs>(true).Get());
  EXPECT_EQ(view().posted, std::vector<std::string>{R"({"event":"tray-expand-requested"})"});
}

TEST_F(PageHostTest, ShowsNothingButThePage) {
  start_and_load();
  struct Case {
    const char* uri;
    bool cancelled;
  };
  const Case cases[] = {
      {"http://quillet.localhost/index.html", false},
      {"http://quillet.localhost/", false},
      {"https://example.com/", true},
      {"file:///C:/Users/me/notes.txt", true},  // a dropped file
      {"http://quillet.localhost.example/", true},
      {"about:blank", true},
      {"javascript:alert(1)", true},
  };
  for (const auto& c : cases) {
    auto top = make_double<NavigationStartingArgs>(c.uri);
    view().navigation_starting->Invoke(&view(), top.Get());
    EXPECT_EQ(top->cancelled, c.cancelled) << "page: " << c.uri;
    auto frame = make_double<NavigationStartingArgs>(c.uri);
    view().frame_navigation_starting->Invoke(&view(), frame.Get());
    EXPECT_EQ(frame->cancelled, c.cancelled) << "frame: " << c.uri;
  }

  auto window = make_double<NewWindowArgs>();
  view().new_window_requested->Invoke(&view(), window.Get());
  EXPECT_TRUE(window->handled) << "handled without a window: none opens";
  auto permission = make_double<PermissionArgs>();
  view().permission_requested->Invoke(&view(), permission.Get());
  EXPECT_EQ(permission->state, COREWEBVIEW2_PERMISSION_STATE_DENY);
  auto download = make_double<DownloadArgs>();
  view().download_starting->Invoke(&view(), download.Get());
  EXPECT_TRUE(download->cancelled);
}

TEST_F(PageHostTest, FollowsTheWindowsSizeMovesAndFocus) {
  start();
  const HWND window = system->window_handle();
  ASSERT_TRUE(controller->bounds);
  ASSERT_EQ(system->window().set_size({700, 500}), Status());
  ASSERT_TRUE(pump_until([&] { return client_size(window).cx != 0; }));
  const SIZE client = client_size(window);
  EXPECT_EQ(controller->bounds->right - controller->bounds->left, client.cx);
  EXPECT_EQ(controller->bounds->bottom - controller->bounds->top, client.cy);
  EXPECT_EQ(client.cx, 700);

  const int notices = controller->position_notices;
  ASSERT_EQ(system->window().set_outer_position({40, 60}), Status());
  EXPECT_GT(controller->position_notices, notices);

  const int moves = controller->focus_moves;
  ::SetFocus(nullptr);
  ::SetFocus(window);
  EXPECT_GT(controller->focus_moves, moves) << "the focus goes on to the page";
}

// The window is shown and focused before the web view exists, and its WM_SETFOCUS then finds no
// controller to move the focus into ("MoveFocus: Moves focus into WebView" is the only way in,
// WebView2.idl): the controller takes the focus the window holds once it exists, so typed keys
// reach the page from the start.
TEST_F(PageHostTest, TheViewTakesTheFocusTheWindowGotBeforeTheViewExisted) {
  struct Case {
    const char* focused;
    bool environment_first;
  };
  const Case cases[] = {{"before the environment exists", false}, {"before the controller exists", true}};
  for (const auto& c : cases) {
    environment = make_double<EnvironmentDouble>();
    controller = make_double<ControllerDouble>();
    build();
    ASSERT_EQ(system->create_window(), Status()) << c.focused;
    if (c.environment_first) environment_wanted->Invoke(S_OK, environment.Get());
    ::SetFocus(nullptr);
    ::SetFocus(system->window_handle());
    ASSERT_EQ(::GetFocus(), system->window_handle()) << c.focused;
    if (!c.environment_first) environment_wanted->Invoke(S_OK, environment.Get());
    environment->complete_controller(S_OK, controller.Get());
    EXPECT_EQ(controller->focus_moves, 1) << c.focused;
  }
}

TEST_F(PageHostTest, StartsAMoveOfTheWindowOnlyWhileThePrimaryButtonIsStillDown) {
  start_and_load();
  const HWND window = system->window_handle();
  const auto move_asked = [window] {
    MSG message;
    return ::PeekMessageW(&message, window, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE) != FALSE &&
           message.wParam == HTCAPTION;
  };
  send("s1:start-dragging");
  EXPECT_EQ(view().posted.back(), R"({"id":1,"ok":null})");
  EXPECT_FALSE(move_asked()) << "a press already released moves nothing";

  INPUT press{};
  press.type = INPUT_MOUSE;
  press.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  ASSERT_EQ(::SendInput(1, &press, sizeof press), 1u);
  ASSERT_TRUE(pump_until([] { return (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }));
  send("s2:start-dragging");
  const bool asked = move_asked();
  press.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ::SendInput(1, &press, sizeof press);
  EXPECT_EQ(view().posted.back(), R"({"id":2,"ok":null})");
  EXPECT_TRUE(asked) << "the title bar's move, from the press still down";
}

constexpr char kRestarted[] = "navigate http://quillet.localhost/index.html?restarted";

// Plays the user on a thread of its own while the test's thread runs the box: waits up to
// `limit` for a box titled `title` and clicks `button` in it; `clicked` tells whether it came.
// Without a box it closes `window`, so that a run waiting for the box ends.
std::thread click_in_box(const wchar_t* title, int button, std::chrono::milliseconds limit, HWND window,
                         std::atomic<bool>& clicked) {
  return std::thread([title, button, limit, window, &clicked] {
    for (std::chrono::milliseconds waited{0}; waited < limit; waited += std::chrono::milliseconds(20)) {
      if (HWND box = testing::dialog_of(::GetCurrentProcessId(), title)) {
        clicked = ::PostMessageW(::GetDlgItem(box, button), BM_CLICK, 0, 0) != FALSE;
        return;
      }
      ::Sleep(20);
    }
    ::PostMessageW(window, WM_CLOSE, 0, 0);
  });
}

constexpr int kTryAgainButton = 100;
constexpr int kGiveUpQuitButton = 101;

void end_page_process(WebViewDouble& view) {
  view.process_failed->Invoke(&view,
                              make_double<ProcessFailedArgs>(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED).Get());
}

// The page's process ends, and how long until the page is loaded again (nothing when it is not
// within `limit`).
std::optional<std::chrono::milliseconds> reloaded_after(WebViewDouble& view, std::chrono::milliseconds limit) {
  view.calls.clear();
  const auto ended = std::chrono::steady_clock::now();
  end_page_process(view);
  if (!pump_until([&view] { return !view.calls.empty(); }, limit)) return std::nullopt;
  EXPECT_EQ(view.calls, std::vector<std::string>{kRestarted}) << "the page learns it was restarted";
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ended);
}

// A page whose process ends right away (before it is back, or soon after) is loaded again after
// 1, 2 and 3 seconds, and then no more by itself: the user is told it cannot be shown. Try
// again starts the tries afresh; Quit ends the program without a failure.
TEST_F(PageHostTest, APageThatKeepsEndingIsLoadedAgainAfterGrowingWaitsThenTheUserChooses) {
  start_and_load();
  const HWND window = system->window_handle();
  const auto tries_with_growing_waits = [this] {
    for (int time = 1; time <= page::kMostReloadsInARow; ++time) {
      const auto waited = reloaded_after(view(), page::kReloadWaitStep * time + std::chrono::seconds(3));
      ASSERT_TRUE(waited) << "time " << time;
      // The timer may fire a little early by the steady clock's reckoning.
      EXPECT_GE(*waited, page::kReloadWaitStep * time - std::chrono::milliseconds(50)) << "time " << time;
    }
  };
  tries_with_growing_waits();
  host->emit("dock-expanded");
  EXPECT_TRUE(view().posted.empty()) << "events wait for the page loaded again";

  std::atomic<bool> clicked = false;
  std::thread user = click_in_box(kCannotShowTitle, kTryAgainButton, std::chrono::seconds(10), window, clicked);
  const auto waited = reloaded_after(view(), std::chrono::seconds(3));
  user.join();
  ASSERT_TRUE(clicked) << "the fourth end in a row asks the user";
  EXPECT_TRUE(waited) << "Try again loads it at once";

  // Afresh: a box now (an early give-up) would be answered Quit, and the tries would fail.
  std::atomic<bool> asked_early = false;
  std::thread early = click_in_box(kCannotShowTitle, kGiveUpQuitButton, std::chrono::seconds(2), nullptr, asked_early);
  tries_with_growing_waits();
  early.join();
  EXPECT_FALSE(asked_early) << "Try again starts the tries afresh";

  clicked = false;
  user = click_in_box(kCannotShowTitle, kGiveUpQuitButton, std::chrono::seconds(10), window, clicked);
  end_page_process(view());
  const Status ran = system->run();
  user.join();
  EXPECT_TRUE(clicked);
  EXPECT_EQ(ran, Status()) << "Quit ends without a failure";
  EXPECT_EQ(system->window_handle(), nullptr);
  EXPECT_EQ(view().posted, std::vector<std::string>{}) << "no quitting sent to a page that is not there";
}

TEST_F(PageHostTest, APageThatCameBackIsLoadedAgainWhenLostAgainAndWithoutItAClosesAtOnce) {
  start_and_load();
  ASSERT_TRUE(reloaded_after(view(), std::chrono::seconds(5)));
  complete_navigation("http://quillet.localhost/index.html?restarted", true);
  ASSERT_TRUE(reloaded_after(view(), std::chrono::seconds(5))) << "lost again after it was back";

  end_page_process(view());
  // Without a page, nothing can answer the close: the window closes at once.
  ASSERT_EQ(system->window().request_close(), Status());
  ASSERT_TRUE(pump_until([this] { return system->window_handle() == nullptr; }));
  EXPECT_EQ(view().posted, std::vector<std::string>{}) << "no quitting sent to a page that is not there";
  EXPECT_EQ(host->outcome(), Status());
}

// The boxes asking about a page that does not respond, shown now.
int not_responding_boxes() {
  int shown = 0;
  for (HWND box = ::FindWindowExW(nullptr, nullptr, L"#32770", kNotRespondingTitle); box != nullptr;
       box = ::FindWindowExW(nullptr, box, L"#32770", kNotRespondingTitle)) {
    shown += ::IsWindowVisible(box) ? 1 : 0;
  }
  return shown;
}

// Plays the user on a thread of its own while the test's thread runs the box: waits for the box,
// lets the engine raise its event `repeats` more times meanwhile, notes the most boxes seen up
// at once, and clicks `button`. Without a box it closes `window`, so a run waiting for the box ends.
std::thread answer_box(const WebViewDouble& view, HWND window, int repeats, int button, std::atomic<int>& most_boxes) {
  return std::thread([&view, window, repeats, button, &most_boxes] {
    HWND box = nullptr;
    for (int waited = 0; waited < 10000 && box == nullptr; waited += 20) {
      ::Sleep(20);
      box = testing::dialog_of(::GetCurrentProcessId(), kNotRespondingTitle);
    }
    if (box == nullptr) {
      ::PostMessageW(window, WM_CLOSE, 0, 0);
      return;
    }
    const int until = view.unresponsive_raised + repeats;
    for (int waited = 0; waited < 10000 && view.unresponsive_raised < until; waited += 20) {
      most_boxes = std::max(most_boxes.load(), not_responding_boxes());
      ::Sleep(20);
    }
    ::PostMessageW(::GetDlgItem(box, button), BM_CLICK, 0, 0);
  });
}

constexpr int kWaitButton = 100;
constexpr int kQuitButton = 101;

// "The ProcessFailed event will continue to be raised every few seconds until the renderer
// process has become responsive again. ... the application might show UI for the user to decide
// to keep waiting" (WebView2.idl, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE).
// A busy page keeps its document and text: the user is asked in one box for each spell, and
// Wait keeps the page.
TEST_F(PageHostTest, APageThatStopsRespondingIsKeptAndTheUserIsAskedOnceForEachSpell) {
  start_and_load();
  view().calls.clear();
  for (int spell = 1; spell <= 2; ++spell) {
    std::atomic<int> most_boxes = 0;
    std::thread user = answer_box(view(), system->window_handle(), 3, kWaitButton, most_boxes);
    const int before = view().unresponsive_raised;
    view().hang(30);
    // The box comes and goes while the engine repeats its event; the spell goes on after Wait.
    EXPECT_TRUE(pump_until([&] { return view().unresponsive_raised >= before + 10; })) << "spell " << spell;
    user.join();
    EXPECT_EQ(most_boxes, 1) << "spell " << spell << ": one box, never stacked";
    EXPECT_EQ(not_responding_boxes(), 0) << "spell " << spell << ": Wait closed it and the repeats ask no more";
    EXPECT_EQ(view().calls, std::vector<std::string>{}) << "spell " << spell << ": the page is not loaded again";
    EXPECT_NE(system->window_handle(), nullptr);
    // It answers again: the next spell asks anew.
    view().resume();
    send(R"(c1:{"cmd":"echo","args":{"text":"back"}})");
  }
}

TEST_F(PageHostTest, QuitInTheBoxAboutAPageThatDoesNotRespondEndsTheProgramWithoutAFailure) {
  start_and_load();
  std::atomic<int> most_boxes = 0;
  std::thread user = answer_box(view(), system->window_handle(), 1, kQuitButton, most_boxes);
  view().hang(30);
  const Status ran = system->run();
  user.join();
  EXPECT_EQ(most_boxes, 1);
  EXPECT_EQ(ran, Status());
  EXPECT_EQ(system->window_handle(), nullptr);
  EXPECT_EQ(view().calls.back(), std::string("navigate ") + kOwnPage) << "the page was not loaded again";
}

// Every way the program is asked to end tells the page it is quitting, waits until the page
// has stored what it holds, and then ends.
TEST_F(PageHostTest, EveryWayOfQuittingLetsThePageStoreFirst) {
  struct Case {
    const char* name;
    std::function<void(PageHostTest&)> ask_to_end;
  };
  const Case cases[] = {
      {"the close dialog's Quit", [](PageHostTest& t) { ASSERT_EQ(t.system->window().request_close(), Status()); }},
      {"the session ends",
       [](PageHostTest& t) {
         const HWND window = t.system->window_handle();
         EXPECT_NE(::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 0) << "the program lets it end";
         // The system may end the web view's processes once this is answered: the page has
         // stored by then.
         EXPECT_EQ(t.system->window_handle(), nullptr);
       }},
      {"Ctrl+C in the console", [](PageHostTest&) { EXPECT_TRUE(on_console_control(CTRL_C_EVENT)); }},
      {"the installer asks it to quit",
       [](PageHostTest&) {
         // As the installer finds it: among the message-only windows of the desktop.
         const HWND listener = ::FindWindowExW(HWND_MESSAGE, nullptr, kQuitRequestClass, nullptr);
         ASSERT_NE(listener, nullptr);
         EXPECT_TRUE(::PostMessageW(listener, WM_CLOSE, 0, 0));
       }},
      {"the console closes",
       [](PageHostTest& t) {
         BOOL handled = FALSE;
         std::thread console([&handled] { handled = on_console_control(CTRL_CLOSE_EVENT); });
         // The system ends the process once the handler returns: the window is gone by then.
         EXPECT_TRUE(pump_until([&t] { return t.system->window_handle() == nullptr; }));
         console.join();
         EXPECT_TRUE(handled);
       }},
  };
  for (const auto& c : cases) {
    controller = make_double<ControllerDouble>();
    environment = make_double<EnvironmentDouble>();
    build();
    start_and_load();
    bool shown_when_asked = false;
    view().on_post = [this, &shown_when_asked](const std::string& text) {
      if (text != kQuitting) return;
      run_soon([this, &shown_when_asked] {
        shown_when_asked = system->window_handle() != nullptr;
        send("d1:");
      });
    };
    c.ask_to_end(*this);
    EXPECT_TRUE(pump_until([this] { return system->window_handle() == nullptr; })) << c.name;
    EXPECT_EQ(view().posted, std::vector<std::string>{kQuitting}) << c.name;
    EXPECT_TRUE(shown_when_asked) << c.name << ": the window waits for the page";
    EXPECT_EQ(host->outcome(), Status()) << c.name << ": no failure, so status 0";
  }
}

// "Indicates that the browser process ended unexpectedly. The WebView automatically moves to
// the Closed state" (WebView2.idl, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED); at
// a sign-out Windows ends it while the page is storing. During a quit that is its end, not a
// failure, and nothing more is posted to the closed view.
TEST_F(PageHostTest, TheBrowserProcessEndingDuringAQuitEndsItWithoutAFailure) {
  struct Case {
    const char* name;
    std::function<void(HWND)> ask_to_end;
  };
  const Case cases[] = {
      {"the session ends", [](HWND window) { ::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF); }},
      {"the close dialog's Quit", [](HWND window) { ::PostMessageW(window, WM_CLOSE, 0, 0); }},
  };
  for (const auto& c : cases) {
    controller = make_double<ControllerDouble>();
    environment = make_double<EnvironmentDouble>();
    build();
    start_and_load();
    view().on_post = [this](const std::string& text) {
      if (text != kQuitting) return;
      run_soon([this] {
        view().process_failed->Invoke(
            &view(), make_double<ProcessFailedArgs>(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED).Get());
        host->emit("dock-expanded");
      });
    };
    c.ask_to_end(system->window_handle());
    EXPECT_TRUE(pump_until([this] { return system->window_handle() == nullptr; })) << c.name << ": it ends";
    EXPECT_EQ(host->outcome(), Status()) << c.name;
    EXPECT_EQ(view().posted, std::vector<std::string>{kQuitting}) << c.name;
  }
}

TEST_F(PageHostTest, AQuitWaitsForAPageThatDoesNotAnswerOnlyAWhile) {
  start_and_load();
  ASSERT_EQ(system->window().request_close(), Status());
  ASSERT_TRUE(pump_until([this] { return !view().posted.empty(); }));
  EXPECT_EQ(view().posted, std::vector<std::string>{kQuitting});
  EXPECT_NE(system->window_handle(), nullptr);
  ASSERT_EQ(system->window().request_close(), Status());
  send("d7:");  // an answer to something else
  EXPECT_TRUE(pump_until([this] { return system->window_handle() == nullptr; }, std::chrono::seconds(5)));
  EXPECT_EQ(view().posted.size(), 1u) << "a second close during the quit asks nothing more";
}

// A failure after attach() has returned ends the message loop, and run() reports it, so the
// program ends as for a failure at start (status 101 with the text).
TEST_F(PageHostTest, AFailureReportedLateEndsTheRunWithItsReason) {
  struct Case {
    const char* name;
    std::function<void(PageHostTest&)> fail;
    const char* reason_start;
  };
  const Case cases[] = {
      {"environment", [](PageHostTest& t) { t.environment_wanted->Invoke(E_ACCESSDENIED, nullptr); },
       "the web view's environment cannot be created: "},
      {"controller",
       [](PageHostTest& t) {
         t.environment_wanted->Invoke(S_OK, t.environment.Get());
         t.environment->complete_controller(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), nullptr);
       },
       "the web view cannot be created: "},
      {"browser process",
       [](PageHostTest& t) {
         t.complete_creation();
         t.load_page();
         t.view().process_failed->Invoke(
             &t.view(),
             make_double<ProcessFailedArgs>(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED).Get());
       },
       "the web view's browser process has ended"},
  };
  for (const auto& c : cases) {
    environment = make_double<EnvironmentDouble>();
    controller = make_double<ControllerDouble>();
    build();
    ASSERT_EQ(system->create_window(), Status()) << c.name;
    c.fail(*this);
    const Status ran = system->run();
    ASSERT_FALSE(ran) << c.name;
    EXPECT_TRUE(ran.error().starts_with(c.reason_start)) << c.name << ": " << ran.error();
  }
}

// "The app should retry CreateCoreWebView2Controller upon failure, unless the error code is
// HRESULT_FROM_WIN32(ERROR_INVALID_STATE). ... it is recommended that the app restarts from
// creating a new WebView2 Environment" (WebView2.idl, CreateCoreWebView2Controller).
TEST_F(PageHostTest, AFailedCreationIsTriedOnceMoreFromANewEnvironmentUnlessTheStateIsWrong) {
  struct Case {
    const char* name;
    HRESULT first;
    std::optional<HRESULT> second;  // nothing: not tried again
    bool shown;
  };
  const Case cases[] = {
      {"a failure, then the view", E_FAIL, S_OK, true},
      {"two failures", E_FAIL, E_UNEXPECTED, false},
      {"the wrong state", HRESULT_FROM_WIN32(ERROR_INVALID_STATE), std::nullopt, false},
  };
  for (const auto& c : cases) {
    environment = make_double<EnvironmentDouble>();
    controller = make_double<ControllerDouble>();
    build();
    environments_made = 0;
    ASSERT_EQ(system->create_window(), Status()) << c.name;
    environment_wanted->Invoke(S_OK, environment.Get());
    environment->complete_controller(c.first, nullptr);
    EXPECT_EQ(environments_made, c.second ? 2 : 1) << c.name;
    if (c.second && environments_made == 2) {
      auto fresh = make_double<EnvironmentDouble>();
      environment_wanted->Invoke(S_OK, fresh.Get());
      fresh->complete_controller(*c.second, *c.second == S_OK ? controller.Get() : nullptr);
    }
    if (c.shown) {
      EXPECT_TRUE(view().script_added) << c.name << ": the page is on its way";
      EXPECT_EQ(host->outcome(), Status()) << c.name;
      continue;
    }
    const Status ran = system->run();
    ASSERT_FALSE(ran) << c.name;
    EXPECT_TRUE(ran.error().starts_with("the web view cannot be created: ")) << c.name << ": " << ran.error();
  }
}

// Destroying the window while the view is being made completes the creation with E_ABORT
// inside DestroyWindow (the environment double does as WebView2.idl says): a quit then, or the
// session's end seconds after an autostart, is no failure.
TEST_F(PageHostTest, AQuitWhileTheViewIsBeingCreatedEndsWithoutAFailure) {
  struct Case {
    const char* name;
    std::function<void(HWND)> ask_to_end;
  };
  const Case cases[] = {
      {"the window closes", [](HWND window) { ::PostMessageW(window, WM_CLOSE, 0, 0); }},
      {"the session ends", [](HWND window) { ::SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF); }},
  };
  for (const auto& c : cases) {
    environment = make_double<EnvironmentDouble>();
    build();
    ASSERT_EQ(system->create_window(), Status()) << c.name;
    environment_wanted->Invoke(S_OK, environment.Get());
    c.ask_to_end(system->window_handle());
    EXPECT_EQ(system->run(), Status()) << c.name;
    EXPECT_EQ(system->window_handle(), nullptr) << c.name;
  }
}

// "It is best practice to explicitly run Close to avoid any accidental cycle of references
// between the WebView and the app code" (WebView2.idl, ICoreWebView2Controller::Close): the view
// closes, its handlers removed, while its window is still there.
TEST_F(PageHostTest, TheViewClosesWithoutItsHandlersBeforeItsWindowGoes) {
  start_and_load();
  ::DestroyWindow(system->window_handle());
  EXPECT_TRUE(controller->closed);
  EXPECT_TRUE(controller->parent_there_at_close);
  std::vector<std::string> removed = view().removed;
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"DownloadStarting", "FrameNavigationStarting", "NavigationCompleted",
                                               "NavigationStarting", "NewWindowRequested", "PermissionRequested",
                                               "ProcessFailed", "WebMessageReceived", "WebResourceRequested"}));
}

TEST_F(PageHostTest, AFailureToStartCreatingIsAFailureAtStart) {
  creation_result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  const Status created = system->create_window();
  ASSERT_FALSE(created);
  EXPECT_TRUE(created.error().starts_with("the web view cannot be created: ")) << created.error();
}

TEST_F(PageHostTest, PasteReadsTheClipboardsTextWithoutTakingItOver) {
  start_and_load();
  // Another window puts text on the clipboard and owns it.
  const HWND other = ::CreateWindowExW(0, L"STATIC", L"owner", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  const std::u16string text = u"Zeile 1\r\n第二行 😀";
  ASSERT_TRUE(::OpenClipboard(other));
  ::EmptyClipboard();
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
  auto* units = static_cast<char16_t*>(::GlobalLock(memory));
  std::copy(text.begin(), text.end(), units);
  units[text.size()] = u'\0';
  ::GlobalUnlock(memory);
  ASSERT_NE(::SetClipboardData(CF_UNICODETEXT, memory), nullptr);
  ::CloseClipboard();

  send("s9:read-clipboard-text");
  EXPECT_EQ(view().posted.back(), "{\"id\":9,\"ok\":\"Zeile 1\\r\\n第二行 😀\"}");
  EXPECT_EQ(::GetClipboardOwner(), other) << "reading leaves the clipboard with its owner";

  // What else the clipboard may hold: nothing, a text in the system's other text forms, only
  // what is not text.
  struct Case {
    const char* name;
    UINT format;  // 0: the clipboard emptied
    std::string bytes;
    const char* answer;
  };
  const Case cases[] = {
      {"nothing", 0, "", R"({"id":10,"ok":""})"},
      {"ANSI text only", CF_TEXT, std::string("plain\0", 6), R"({"id":10,"ok":"plain"})"},
      {"an image only", CF_DIB, std::string(sizeof(BITMAPINFOHEADER) + 4, '\0'), R"({"id":10,"ok":null})"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(::OpenClipboard(other)) << c.name;
    ::EmptyClipboard();
    if (c.format != 0) {
      HGLOBAL bytes = ::GlobalAlloc(GMEM_MOVEABLE, c.bytes.size());
      std::copy(c.bytes.begin(), c.bytes.end(), static_cast<char*>(::GlobalLock(bytes)));
      ::GlobalUnlock(bytes);
      EXPECT_NE(::SetClipboardData(c.format, bytes), nullptr) << c.name;
    }
    ::CloseClipboard();
    send("s10:read-clipboard-text");
    EXPECT_EQ(view().posted.back(), c.answer) << c.name;
  }
  ::DestroyWindow(other);
}

}  // namespace
}  // namespace quillet::win32
