#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "core/result.hpp"

namespace quillet::win32 {

// The installer and the uninstaller cannot replace or remove the files of a running Quillet
// (Windows locks a running program's files), so they ask every Quillet of the user's session
// to quit first: they find each window of this class with FindWindowExW(HWND_MESSAGE, ...),
// which sees only their own desktop, and post it WM_CLOSE. The class name is theirs too
// (data/windows/quillet-setup.nsi).
inline constexpr wchar_t kQuitRequestClass[] = L"Quillet.QuitRequest";

// A message-only window of that class: while it lives, each request runs `requested` from the
// message loop of the thread that made it.
class QuitRequestWindow {
 public:
  static Result<std::unique_ptr<QuitRequestWindow>> create(std::function<void()> requested);
  QuitRequestWindow(const QuitRequestWindow&) = delete;
  QuitRequestWindow& operator=(const QuitRequestWindow&) = delete;
  ~QuitRequestWindow();

 private:
  explicit QuitRequestWindow(std::function<void()> requested) : requested_(std::move(requested)) {}
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  std::function<void()> requested_;
  HWND hwnd_ = nullptr;
};

}  // namespace quillet::win32
