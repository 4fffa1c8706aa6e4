/*
 * Checks the tray icon in three stages: how mouse and keyboard messages turn into tray events,
 * what those events do to a real minimized window or to the page, and how the icon gets into a
 * notification area that refuses or forgets it. The first is a plain table. The second posts
 * callback messages to the icon's own window, and the third swaps the notification area for a
 * fake. Messages arrive only while the test thread pumps them, so a post is followed by a wait.
 */
#include "windows/tray_icon.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app_config.hpp"
#include "fakes/fake_window.hpp"
#include "shell/tray_reaction.hpp"
#include "windows/native_window.hpp"
#include "window_support.hpp"

namespace quillet::win32 {
namespace {

using platform::ButtonState;
using platform::MouseButton;
using platform::TrayEvent;
using platform::TrayEventKind;

// Two empty optionals match and an empty one never matches a filled one; otherwise kind, button
// and state must all agree. Fields a table row leaves out are thus compared with their defaults.
bool same_event(const std::optional<TrayEvent>& a, const std::optional<TrayEvent>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return a->kind == b->kind && a->button == b->button && a->state == b->state;
}

TEST(TrayIconEvents, MouseMessagesOfTheNotificationAreaAsTrayEvents) {
  struct Case {
    const char* name;
    UINT message;
    std::optional<TrayEvent> event;
  };
  for (const Case& c : {
           Case{"left up", WM_LBUTTONUP, TrayEvent{TrayEventKind::click, MouseButton::left, ButtonState::up}},
           Case{"left down", WM_LBUTTONDOWN, TrayEvent{TrayEventKind::click, MouseButton::left, ButtonState::down}},
           Case{"right up", WM_RBUTTONUP, TrayEvent{TrayEventKind::click, MouseButton::right, ButtonState::up}},
           Case{"middle up", WM_MBUTTONUP, TrayEvent{TrayEventKind::click, MouseButton::middle, ButtonState::up}},
           Case{"left double click", WM_LBUTTONDBLCLK, TrayEvent{TrayEventKind::double_click, MouseButton::left}},
           Case{"move", WM_MOUSEMOVE, TrayEvent{.kind = TrayEventKind::pointer_move}},
           Case{"Enter or Space on the icon", NIN_KEYSELECT,
                TrayEvent{TrayEventKind::click, MouseButton::left, ButtonState::up}},
           Case{"selection after a left click", NIN_SELECT, std::nullopt},
           Case{"balloon shown", NIN_BALLOONSHOW, std::nullopt},
       }) {
    EXPECT_TRUE(same_event(tray_event_from(c.message), c.event)) << c.name;
  }
}

// The tray icon wired to the tray reaction as the program wires it, beside a real window
// (without the docking reactions, so a minimized window stays minimized).
class TrayIconClick : public ::testing::Test {
 protected:
  void SetUp() override {
    become_dpi_aware();
    window_ = std::make_unique<NativeWindow>(kAppConfig.window, platform::WindowEventHandlers{});
    ASSERT_EQ(window_->create(), Status());
    hwnd_ = window_->handle();
    // The callback looks window_ and dock_ up when an event arrives, so both must still be alive
    // whenever messages are pumped.
    auto tray = TrayIcon::create("Quillet", [this](const TrayEvent& event) {
      shell::on_tray_event(event, window_.get(), dock_, events_);
    });
    ASSERT_TRUE(tray) << tray.error();
    tray_ = std::move(*tray);
    ::ShowWindow(hwnd_, SW_MINIMIZE);
    ASSERT_TRUE(testing::pump_until([&] { return ::IsIconic(hwnd_) != FALSE; }));
    // Wine reports the window minimized at once; the X window manager follows in its own time,
    // and a restore before it has would be undone.
    testing::pump_until([] { return false; }, std::chrono::milliseconds(500));
  }
  void TearDown() override {
    // The icon goes first because its callback uses the window. The short pump afterwards handles
    // messages still queued on this thread, so that they don't reach the next test.
    tray_.reset();
    window_.reset();
    testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  }

  // What the notification area sends for a mouse message on the icon.
  void send(UINT mouse_message) {
    ::PostMessageW(tray_->handle(), TrayIcon::kCallbackMessage, 1, mouse_message);
    // The condition is never true, so this pumps for the full 100 ms. A message that should change
    // nothing offers no condition to wait for.
    testing::pump_until([] { return false; }, std::chrono::milliseconds(100));
  }

  quillet::testing::RecordingEvents events_;
  docking::SharedDockState dock_;
  std::unique_ptr<NativeWindow> window_;
  HWND hwnd_ = nullptr;
  std::unique_ptr<TrayIcon> tray_;
};

TEST_F(TrayIconClick, OnlyALeftClickBringsTheExpandedWindowBack) {
  // These run before the left click, while the window is still minimized; afterwards IsIconic
  // could no longer show that they were ignored.
  for (UINT ignored : {WM_LBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONUP, WM_LBUTTONDBLCLK, WM_MOUSEMOVE}) {
    send(ignored);
    EXPECT_TRUE(::IsIconic(hwnd_)) << "mouse message " << ignored;
  }
  send(WM_LBUTTONUP);
  EXPECT_TRUE(testing::pump_until([&] { return !::IsIconic(hwnd_) && ::IsWindowVisible(hwnd_); }));
  // The dock is not collapsed, so the window is restored directly and the page is not asked.
  EXPECT_TRUE(events_.emitted.empty());
}

TEST_F(TrayIconClick, LeftClickOnTheFloatingIconAsksThePageToExpand) {
  // The temporary from lock() ends with this statement, before send() runs the reaction that is
  // given the same state.
  dock_.lock()->collapsed = true;
  send(WM_LBUTTONUP);
  EXPECT_EQ(events_.emitted, std::vector<std::string>{"tray-expand-requested"});
}

TEST_F(TrayIconClick, EnterOnTheIconBringsTheWindowBackOnceThoughTheTaskbarReportsItTwice) {
  send(NIN_KEYSELECT);
  EXPECT_TRUE(testing::pump_until([&] { return !::IsIconic(hwnd_) && ::IsWindowVisible(hwnd_); }));
  // A later press, not an echo of that one.
  testing::pump_until([] { return false; }, std::chrono::milliseconds(::GetDoubleClickTime() + 100));

  // Collapsed, an accepted press leaves an entry in `emitted`, which can be counted; restoring a
  // window twice would look the same as once. The two presses below are about 100 ms apart and
  // must count as one.
  dock_.lock()->collapsed = true;
  send(NIN_KEYSELECT);
  send(NIN_KEYSELECT);
  EXPECT_EQ(events_.emitted, std::vector<std::string>{"tray-expand-requested"});
}

// Stands in for the notification area: refuses the icon a given number of times, then holds it
// until the taskbar "restarts" and forgets it.
struct FakeNotifyArea {
  // Counts down by one per refused NIM_ADD; at 0 the next one is accepted.
  int refusals = 0;
  bool holds = false;
  std::vector<UINT> versions;
  testing::IconPixels icon;

  // The returned function captures `this`, so the fake must outlive the icon. The tests declare it
  // first, which destroys it last.
  NotifyArea area() {
    return [this](DWORD message, NOTIFYICONDATAW& data) {
      switch (message) {
        case NIM_ADD:
          if (refusals > 0) {
            --refusals;
            return false;
          }
          holds = true;
          // Keeps the pixels, not the handle, so the comparison does not depend on how long the
          // icon handle lives.
          icon = testing::pixels_of(data.hIcon);
          return true;
        case NIM_MODIFY: return holds;
        case NIM_SETVERSION:
          // Recorded even when no icon is held, so a version sent after a refused add would show
          // up as an extra entry.
          versions.push_back(data.uVersion);
          return holds;
        case NIM_DELETE: holds = false; return true;
        default: return false;
      }
    };
  }
};

TEST(TrayIconAtSignIn, ARefusedIconIsAskedForAgainWhileTheProgramRuns) {
  FakeNotifyArea notify_area;
  // Two refusals make the third NIM_ADD the first to succeed. create() must still return an icon,
  // one that reports itself as not shown.
  notify_area.refusals = 2;
  auto tray = TrayIcon::create("Quillet", [](const TrayEvent&) {}, notify_area.area());
  ASSERT_TRUE(tray) << tray.error();
  EXPECT_FALSE((*tray)->shown());
  EXPECT_TRUE(testing::pump_until([&] { return notify_area.holds; }, std::chrono::seconds(10)));
  EXPECT_TRUE((*tray)->shown());
  EXPECT_EQ(notify_area.versions, std::vector<UINT>{NOTIFYICON_VERSION_4}) << "keyboard selection is reported";
}

TEST(TrayIconAtSignIn, ATaskbarCreatedAfterwardsGetsTheIconAgain) {
  FakeNotifyArea notify_area;
  notify_area.refusals = 1000;  // no taskbar until it announces itself
  auto tray = TrayIcon::create("Quillet", [](const TrayEvent&) {}, notify_area.area());
  ASSERT_TRUE(tray) << tray.error();
  // Registering the same text gives the same number everywhere in the session, so the message
  // posted below is the one the icon listens for.
  const UINT taskbar_created = ::RegisterWindowMessageW(L"TaskbarCreated");

  for (int start = 0; start < 2; ++start) {  // the late start, then a restart that forgot the icon
    notify_area.refusals = 0;
    // Forgets the icon, so that the wait below can end only through a new NIM_ADD.
    notify_area.holds = false;
    ::PostMessageW((*tray)->handle(), taskbar_created, 0, 0);
    EXPECT_TRUE(testing::pump_until([&] { return notify_area.holds; })) << "start " << start;
  }
  // One entry per accepted add: a new taskbar knows nothing of the version set before.
  EXPECT_EQ(notify_area.versions, (std::vector<UINT>{NOTIFYICON_VERSION_4, NOTIFYICON_VERSION_4}));
}

TEST(TrayIconAtSignIn, ShowsTheProgramsIconAtTheSmallIconSize) {
  FakeNotifyArea notify_area;
  auto tray = TrayIcon::create("Quillet", [](const TrayEvent&) {}, notify_area.area());
  ASSERT_TRUE(tray) << tray.error();
  const int size = small_icon_size(::GetDpiForSystem());
  EXPECT_EQ(notify_area.icon.width, size);
  EXPECT_EQ(notify_area.icon, testing::pixels_of(app_icon(size).get()));
  // Equality with app_icon() alone would also hold if app_icon() itself returned the generic icon.
  EXPECT_NE(notify_area.icon, testing::generic_icon_pixels(size)) << "not the system's generic icon";
}

}  // namespace
}  // namespace quillet::win32
