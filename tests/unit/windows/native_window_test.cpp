/*
 * Drives a real NativeWindow through the docking and shell functions and checks the outcome with
 * Win32's own queries for styles, rectangles, region and icons. The fixture passes the window's
 * size, move and close events to the reactions, which share one dock state and one event recorder
 * with the tests' direct calls to collapse and expand. Changes may arrive through messages, so the
 * tests pump the queue until a condition holds. The window is told positions in logical pixels,
 * while Win32 answers in physical ones.
 */
#include "windows/native_window.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "core/app_config.hpp"
#include "docking/collapse.hpp"
#include "docking/expand.hpp"
#include "docking/reactions.hpp"
#include "fakes/fake_window.hpp"
#include "shell/window_commands.hpp"
#include "window_support.hpp"

namespace quillet::win32 {
namespace {

using testing::client_size;
using testing::ex_style_of;
using testing::outer_rect;
using testing::physical;
using testing::pump_until;
using testing::style_of;

// The program's window wired to the docking and close reactions as the program wires it.
class Win32Window : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must precede the creation of the window: Windows gives a process that is not DPI aware
    // scaled coordinates, and the physical sizes compared below would not match.
    become_dpi_aware();
    // The handlers look up window_ when they are called, as it is still empty while they are being
    // built.
    platform::WindowEventHandlers handlers{
        .size_changed = [this] { docking::react_to_size_change(*window_, events_, dock_); },
        .moved = [this] { docking::react_to_move(*window_, dock_); },
        .close_requested = [this] { return shell::on_close_requested(dock_, events_); },
    };
    // The object is stored before create() runs, so that an event raised during creation finds
    // window_ set.
    window_ = std::make_unique<NativeWindow>(kAppConfig.window, std::move(handlers));
    ASSERT_EQ(window_->create(), Status());
    hwnd_ = window_->handle();
    ASSERT_TRUE(pump_until([&] { return ::IsWindowVisible(hwnd_) != FALSE; }));
  }

  void TearDown() override {
    window_.reset();
    bool quit = false;
    // The condition is never true, so this pumps for the full 50 ms and takes out what the
    // destroyed window left behind. A quit message still in the queue would otherwise meet the
    // next test on this thread.
    pump_until([] { return false; }, std::chrono::milliseconds(50), &quit);
  }

  // Moves the window to the physical point (x, y) through the window itself, which takes logical
  // pixels, and waits until the system agrees.
  void place_at(int x, int y) {
    // At a scale of 1.5 the physical x of 300 is passed as 200.
    const double scale = testing::scale_of(hwnd_);
    ASSERT_TRUE(window_->set_outer_position({x / scale, y / scale}));
    ASSERT_TRUE(pump_until([&] { return outer_rect(hwnd_).left == x && outer_rect(hwnd_).top == y; }))
        << "the window stayed at " << outer_rect(hwnd_).left << ", " << outer_rect(hwnd_).top;
  }

  // Size and style must both fit, so a window caught halfway through the change does not count. At
  // a scale of 1.5 the 56 logical pixels are 84 physical ones.
  bool is_icon() const {
    const SIZE client = client_size(hwnd_);
    return client.cx == physical(56, hwnd_) && client.cy == physical(56, hwnd_) && (style_of(hwnd_) & WS_CAPTION) == 0;
  }

  quillet::testing::RecordingEvents events_;
  docking::SharedDockState dock_;
  // Declared after the events and the dock state that its handlers use, so that it is destroyed
  // before them.
  std::unique_ptr<NativeWindow> window_;
  // A copy of the handle, still usable for asking IsWindow once window_ itself reports none.
  HWND hwnd_ = nullptr;
};

// The work area as the system's own settings report it, to check the window's reading against.
RECT system_work_area() {
  // SPI_GETWORKAREA describes the primary monitor, so the comparison holds for a window on that
  // one.
  RECT area{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

TEST_F(Win32Window, StartsAsConfiguredDecoratedOnTopWithATaskbarButton) {
  const SIZE client = client_size(hwnd_);
  // The configured size is that of the client area in logical pixels: at 144 dpi, 900 x 620
  // becomes 1350 x 930.
  EXPECT_EQ(client.cx, physical(900, hwnd_));
  EXPECT_EQ(client.cy, physical(620, hwnd_));
  EXPECT_NE(style_of(hwnd_) & WS_CAPTION, 0u);
  EXPECT_NE(style_of(hwnd_) & WS_THICKFRAME, 0u);
  EXPECT_NE(ex_style_of(hwnd_) & WS_EX_TOPMOST, 0u);
  // Windows gives a top-level window with WS_EX_APPWINDOW a taskbar button and one with
  // WS_EX_TOOLWINDOW none, so both bits are checked.
  EXPECT_NE(ex_style_of(hwnd_) & WS_EX_APPWINDOW, 0u);
  EXPECT_EQ(ex_style_of(hwnd_) & WS_EX_TOOLWINDOW, 0u);
  wchar_t title[32] = {};
  ::GetWindowTextW(hwnd_, title, 32);
  EXPECT_EQ(std::wstring(title), L"Quillet");
}

TEST_F(Win32Window, MonitorIsTheWin32WorkAreaAtTheMonitorsScale) {
  auto monitor = window_->current_monitor();
  ASSERT_TRUE(monitor) << monitor.error();
  // There are two layers: the outer result tells whether the query failed, the inner one whether a
  // monitor was found.
  ASSERT_TRUE(monitor->has_value());
  const RECT area = system_work_area();
  EXPECT_EQ((*monitor)->work_area.x, area.left);
  EXPECT_EQ((*monitor)->work_area.y, area.top);
  EXPECT_EQ((*monitor)->work_area.width, area.right - area.left);
  EXPECT_EQ((*monitor)->work_area.height, area.bottom - area.top);
  const HDC screen = ::GetDC(nullptr);
  // 96 dpi is a scale of 1, so 144 dpi gives 1.5.
  const double system_scale = ::GetDeviceCaps(screen, LOGPIXELSX) / 96.0;
  ::ReleaseDC(nullptr, screen);
  EXPECT_EQ((*monitor)->scale_factor, system_scale);
}

TEST_F(Win32Window, CollapsesToTheIconWithoutTaskbarButtonAndExpandsBackExactly) {
  // A place where the whole window fits in the work area at 144 dpi too, so that it comes back
  // exactly there.
  place_at(300, 100);
  const RECT expanded = outer_rect(hwnd_);
  const SIZE expanded_client = client_size(hwnd_);

  ASSERT_EQ(docking::collapse(*window_, events_, dock_), Status());
  // The icon takes over the top left corner of the window it replaces.
  ASSERT_TRUE(pump_until([&] { return is_icon() && outer_rect(hwnd_).left == 300 && outer_rect(hwnd_).top == 100; }))
      << "icon at " << outer_rect(hwnd_).left << ", " << outer_rect(hwnd_).top << " of "
      << client_size(hwnd_).cx << " x " << client_size(hwnd_).cy;
  EXPECT_EQ(style_of(hwnd_) & WS_THICKFRAME, 0u);
  EXPECT_NE(ex_style_of(hwnd_) & WS_EX_TOOLWINDOW, 0u) << "no taskbar button";
  EXPECT_EQ(ex_style_of(hwnd_) & WS_EX_APPWINDOW, 0u);
  EXPECT_NE(ex_style_of(hwnd_) & WS_EX_TOPMOST, 0u) << "pinned stays pinned";
  EXPECT_TRUE(::IsWindowVisible(hwnd_));
  EXPECT_EQ(events_.emitted, std::vector<std::string>{"dock-collapsed"});

  ASSERT_EQ(docking::expand(*window_, events_, dock_), Status());
  ASSERT_TRUE(pump_until([&] { return testing::same(outer_rect(hwnd_), expanded); }))
      << "back at " << outer_rect(hwnd_).left << ", " << outer_rect(hwnd_).top;
  // With equal outer rectangles, a frame of another thickness would still show up as a different
  // client size.
  EXPECT_EQ(client_size(hwnd_).cx, expanded_client.cx);
  EXPECT_EQ(client_size(hwnd_).cy, expanded_client.cy);
  EXPECT_NE(style_of(hwnd_) & WS_CAPTION, 0u);
  EXPECT_NE(style_of(hwnd_) & WS_THICKFRAME, 0u);
  EXPECT_NE(style_of(hwnd_) & WS_MAXIMIZEBOX, 0u);
  EXPECT_NE(ex_style_of(hwnd_) & WS_EX_APPWINDOW, 0u);
  EXPECT_EQ(ex_style_of(hwnd_) & WS_EX_TOOLWINDOW, 0u);
  EXPECT_EQ(events_.emitted, (std::vector<std::string>{"dock-collapsed", "dock-expanded"}));
}

TEST_F(Win32Window, IconRemembersWhereItIsDraggedAndComesBackInsideTheWorkArea) {
  place_at(300, 200);
  ASSERT_EQ(docking::collapse(*window_, events_, dock_), Status());
  ASSERT_TRUE(pump_until([&] { return is_icon(); }));

  // The user drags the icon half off the screen: the move reaches the docking core through
  // WM_MOVE, which remembers the spot as it is.
  const RECT area = system_work_area();
  // Leaves 20 physical pixels of the icon's width and 30 of its height inside the work area.
  const LONG x = area.right - 20;
  const LONG y = area.bottom - 30;
  ::SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  const double scale = testing::scale_of(hwnd_);
  // Takes the lock anew for each look and returns a copy. A lock kept while pumping would stand in
  // the way of the move reaction, which works on the same state.
  auto remembered = [&] { return dock_.lock()->float_rect; };
  ASSERT_TRUE(pump_until([&] { return remembered() == docking::DockRect{x / scale, y / scale, 56, 56}; }))
      << "remembered " << (remembered() ? remembered()->x : -1) << ", " << (remembered() ? remembered()->y : -1);

  // The next icon is pulled back to 8 logical pixels inside the work area.
  ASSERT_EQ(docking::expand(*window_, events_, dock_), Status());
  ASSERT_TRUE(pump_until([&] { return !is_icon(); }));
  ASSERT_EQ(docking::collapse(*window_, events_, dock_), Status());
  // 64 is the icon's 56 plus the margin of 8. With the right edge at 1920 and a scale of 1.5, 1920
  // / 1.5 - 64 = 1216 logical pixels, which is 1824 physical.
  const LONG pulled_x = physical(area.right / scale - 64, hwnd_);
  const LONG pulled_y = physical(area.bottom / scale - 64, hwnd_);
  ASSERT_TRUE(pump_until([&] {
    return is_icon() && outer_rect(hwnd_).left == pulled_x && outer_rect(hwnd_).top == pulled_y;
  })) << "icon at " << outer_rect(hwnd_).left << ", " << outer_rect(hwnd_).top << ", not " << pulled_x << ", "
      << pulled_y;
}

TEST_F(Win32Window, MinimizingTheWindowGivesTheIconAndMinimizingTheIconGivesTheWindowBack) {
  place_at(250, 120);
  const RECT expanded = outer_rect(hwnd_);

  ::ShowWindow(hwnd_, SW_MINIMIZE);
  // The size reaction turns the minimizing into a collapse, and the system's own minimized state
  // must be gone as well, or there would be no icon to see.
  ASSERT_TRUE(pump_until([&] { return is_icon() && !::IsIconic(hwnd_); }));
  EXPECT_EQ(events_.emitted, std::vector<std::string>{"dock-collapsed"});

  ::ShowWindow(hwnd_, SW_MINIMIZE);
  // The same request on the icon works the other way and must restore the exact rectangle from
  // before.
  ASSERT_TRUE(pump_until([&] { return testing::same(outer_rect(hwnd_), expanded) && !::IsIconic(hwnd_); }));
  EXPECT_EQ(events_.emitted, (std::vector<std::string>{"dock-collapsed", "dock-expanded"}));
}

TEST_F(Win32Window, CloseRequestIsHeldAndAskedOfThePageUntilCloseAppAllowsIt) {
  // What the title bar's close button and Alt+F4 send.
  ::SendMessageW(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
  ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  // Nothing is expected to happen to the window, so there is no condition to wait for and the pump
  // runs its full time.
  pump_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(::IsWindow(hwnd_));
  // One event for each of the two requests: SC_CLOSE reaches the window as a WM_CLOSE of its own.
  EXPECT_EQ(events_.emitted, (std::vector<std::string>{"close-choice-requested", "close-choice-requested"}));

  ASSERT_EQ(shell::close_app(*window_, dock_), Status());
  EXPECT_TRUE(::IsWindow(hwnd_)) << "the close happens after the command has answered";
  bool quit = false;
  // Both must come about: the window destroyed and the quit message that ends the program's
  // message loop.
  ASSERT_TRUE(pump_until([&] { return !::IsWindow(hwnd_) && quit; }, std::chrono::seconds(10), &quit));
  EXPECT_EQ(window_->handle(), nullptr);
  // A call after the end must answer with an error and not act on the dead handle.
  EXPECT_EQ(window_->show(), Status(fail("the window does not exist")));
}

TEST_F(Win32Window, PinningSwitchesTheTopmostStyle) {
  // The window starts pinned, so beginning with false makes each round a real change.
  for (bool pinned : {false, true, false}) {
    ASSERT_EQ(shell::set_pinned(*window_, pinned), Status());
    EXPECT_EQ((ex_style_of(hwnd_) & WS_EX_TOPMOST) != 0, pinned);
  }
}

TEST_F(Win32Window, TheFrameKeepsTheLeastSize) {
  ::SetWindowPos(hwnd_, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  pump_until([] { return false; }, std::chrono::milliseconds(100));
  // The 200 x 150 asked for is too small. The least size applies to the client area in logical
  // pixels, so at a scale of 1.5 it is 930 x 630 without the frame.
  EXPECT_GE(client_size(hwnd_).cx, physical(620, hwnd_));
  EXPECT_GE(client_size(hwnd_).cy, physical(420, hwnd_));
}

TEST_F(Win32Window, ShowsTheProgramsIconAtItsDpi) {
  const UINT dpi = ::GetDpiForWindow(hwnd_);
  for (const auto& [kind, size] : {std::pair{ICON_SMALL, small_icon_size(dpi)}, std::pair{ICON_BIG, large_icon_size(dpi)}}) {
    const auto shown = testing::pixels_of(reinterpret_cast<HICON>(::SendMessageW(hwnd_, WM_GETICON, kind, 0)));
    EXPECT_EQ(shown.width, size) << "icon kind " << kind;
    EXPECT_EQ(shown, testing::pixels_of(app_icon(size).get())) << "icon kind " << kind;
    // The comparison before this one would also pass if app_icon itself gave the generic icon, so
    // that is ruled out separately.
    EXPECT_NE(shown, testing::generic_icon_pixels(size)) << "icon kind " << kind;
  }
}

// Whether the window's region holds the point (x, y) of the window; every point when it has none.
bool shows_point(HWND hwnd, int x, int y) {
  // GetWindowRgn copies into a region that must already exist, and it answers ERROR for a window
  // that has none set.
  HRGN region = ::CreateRectRgn(0, 0, 0, 0);
  const bool shown = ::GetWindowRgn(hwnd, region) == ERROR || ::PtInRegion(region, x, y);
  ::DeleteObject(region);
  return shown;
}

TEST_F(Win32Window, TheFloatingIconHasTheTilesRoundedCornersAndTheExpandedWindowNone) {
  ASSERT_EQ(docking::collapse(*window_, events_, dock_), Status());
  ASSERT_TRUE(pump_until([&] { return is_icon(); }));
  const int side = physical(56, hwnd_);
  const double radius = 14 * testing::scale_of(hwnd_);
  // Just outside the corner's arc at this scale (inside it for an arc not scaled), and inside.
  const int cut = static_cast<int>(radius * (1 - 1 / std::sqrt(2.0))) - 1;
  const int kept = cut + 3;
  // The last pixel is side - 1, so the corner points are mirrored from there: with side 56 and cut
  // 3, the far one is 52.
  for (const auto& [x, y] : {std::pair{cut, cut}, std::pair{side - 1 - cut, cut}, std::pair{cut, side - 1 - cut},
                             std::pair{side - 1 - cut, side - 1 - cut}}) {
    EXPECT_FALSE(shows_point(hwnd_, x, y)) << "corner point " << x << ", " << y;
  }
  // The middles of three edges are included to show that the region reaches the window's border
  // and is not merely a smaller shape inside it.
  for (const auto& [x, y] : {std::pair{kept, kept}, std::pair{side - 1 - kept, side - 1 - kept},
                             std::pair{side / 2, 0}, std::pair{0, side / 2}, std::pair{side - 1, side / 2}}) {
    EXPECT_TRUE(shows_point(hwnd_, x, y)) << "point " << x << ", " << y;
  }

  ASSERT_EQ(docking::expand(*window_, events_, dock_), Status());
  ASSERT_TRUE(pump_until([&] { return !is_icon(); }));
  HRGN region = ::CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(::GetWindowRgn(hwnd_, region), ERROR) << "the expanded window is whole";
  ::DeleteObject(region);
}

}  // namespace
}  // namespace quillet::win32
