/*
 * Turns a posted WM_CLOSE into a call of a callback. create() registers the class, makes the
 * message-only window and stores the object's address in its user data, where procedure() looks it
 * up. The object owns the window and destroys it, which the system allows only on the thread that
 * made it.
 */
#include "windows/quit_request.hpp"

#include <utility>

#include "windows/text.hpp"
#include "windows/window_class.hpp"

namespace quillet::win32 {

Result<std::unique_ptr<QuitRequestWindow>> QuitRequestWindow::create(std::function<void()> requested) {
  if (auto registered = register_plain_class(kQuitRequestClass, &QuitRequestWindow::procedure); !registered) {
    return fail("the window for quit requests cannot be made: " + registered.error());
  }
  std::unique_ptr<QuitRequestWindow> window(new QuitRequestWindow(std::move(requested)));
  window->hwnd_ = ::CreateWindowExW(0, kQuitRequestClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
  if (window->hwnd_ == nullptr) return fail(last_error("the window for quit requests cannot be made: "));
  ::SetWindowLongPtrW(window->hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window.get()));
  return window;
}

QuitRequestWindow::~QuitRequestWindow() {
  if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
}

LRESULT CALLBACK QuitRequestWindow::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null during CreateWindowExW, before create() has stored the address.
  auto* window = reinterpret_cast<QuitRequestWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Closing this window is the request itself; the window stays until its owner goes.
  if (message == WM_CLOSE) {
    if (window != nullptr && window->requested_) window->requested_();
    // The default handling would destroy the window, and a later request would find none.
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace quillet::win32
