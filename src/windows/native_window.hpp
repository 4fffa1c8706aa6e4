#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/app_config.hpp"
#include "core/result.hpp"
#include "platform/platform.hpp"
#include "platform/window.hpp"
#include "windows/app_icon.hpp"

namespace quillet::win32 {

// The program's one top-level window, as the docking core and the shell drive it. Readings
// are physical pixels; settings are logical ones, turned into physical pixels with the
// window's own DPI. `size()` and `set_size()` both mean the client area (inside the frame),
// so a collapse and an expand give the window back exactly the size it had.
//
// A close request (the title bar, Alt+F4, the taskbar, or request_close) asks
// `close_requested` first and goes ahead only when it answers true. Sizes and moves reach
// `size_changed` and `moved` as the system reports them, also those the window's own
// operations cause.
class NativeWindow final : public platform::Window {
 public:
  // The window exists from create() on; until then (and once it is destroyed) every
  // operation fails with "the window does not exist".
  // `focus_gained` runs whenever the window gets the keyboard focus. `end_requested` runs when
  // the system ends the program: the session is about to end (logoff, shutdown, restart: asked
  // with WM_QUERYENDSESSION, or told with WM_ENDSESSION), or a console's
  // Ctrl+C, Ctrl+Break, close, logoff or shutdown reached it (on_console_control). The system
  // ends the process once a session's end has been answered, so it returns only once the
  // program is ready to end. `destroying` runs as the window is destroyed, while it still
  // exists (WM_DESTROY).
  NativeWindow(const WindowConfig& config, platform::WindowEventHandlers handlers,
               std::function<void()> focus_gained = {}, std::function<void()> end_requested = {},
               std::function<void()> destroying = {});
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  ~NativeWindow() override;

  // Creates the window (visible, at the system's default place, at its configured size) on
  // the calling thread, whose message loop must then run. The content (the page) is for
  // whoever owns the window.
  Status create();

  // Null before create() and once the window has been destroyed.
  [[nodiscard]] HWND handle() const { return hwnd_; }
  // Destroys the window now, without asking anyone; its message loop then ends.
  void destroy();

  Result<std::optional<platform::Monitor>> current_monitor() override;
  Result<platform::Point> outer_position() override;
  Result<platform::Size> size() override;
  Result<bool> is_minimized() override;
  platform::FrameExtents decorated_frame() override;

  Status set_min_size(platform::Size logical) override;
  Status set_decorated(bool decorated) override;
  Status set_resizable(bool resizable) override;
  Status set_maximizable(bool maximizable) override;
  Status set_taskbar_visible(bool visible) override;
  Status unminimize() override;
  Status show() override;
  Status set_size(platform::Size logical) override;
  Status set_outer_position(platform::Point logical) override;
  Status focus() override;
  Status set_always_on_top(bool on_top) override;
  Status request_close() override;

 private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam);

  [[nodiscard]] Status require_window() const;
  [[nodiscard]] double scale() const;
  [[nodiscard]] DWORD style() const;
  [[nodiscard]] DWORD ex_style() const;
  // The outer size of a window whose client area is `client` (physical), with the current
  // styles.
  [[nodiscard]] SIZE outer_size_for(SIZE client) const;
  // Applies the current decoration, resize and maximize choices to the window's style.
  Status apply_style();
  // Cuts the undecorated window (the floating icon) to the rounded tile the page draws.
  void apply_rounded_corners();
  // The program's icon for the title bar, the taskbar and Alt+Tab, at the window's DPI.
  void apply_icons();

  const WindowConfig& config_;
  platform::WindowEventHandlers handlers_;
  std::function<void()> focus_gained_;
  std::function<void()> end_requested_;
  std::function<void()> destroying_;
  HWND hwnd_ = nullptr;
  platform::Size min_size_;  // logical
  platform::FrameExtents last_frame_;  // physical, as last seen while decorated
  bool decorated_;
  bool resizable_ = true;
  bool maximizable_ = true;
  OwnedIcon small_icon_;
  OwnedIcon big_icon_;
};

// Makes the process aware of each monitor's DPI, so the system reports physical pixels and
// does not stretch the window. Once per process, before the first window.
void become_dpi_aware();

// Runs the calling thread's message loop until the window has been destroyed.
void run_message_loop();

// Handles the calling thread's messages until `done` holds, or for `limit` at most, or until
// the message loop is asked to end (which the outer loop then sees).
void run_messages_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

// The console control handler (SetConsoleCtrlHandler) of a program started from a console: it
// asks the program's window to end (its `end_requested`), and for a console's close, logoff or
// shutdown, after which the system ends the process, returns once the window is gone (or a
// short while has passed). With no window of this process, the system's own handling goes on.
BOOL WINAPI on_console_control(DWORD kind);

}  // namespace quillet::win32
