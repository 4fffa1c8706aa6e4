#include "windows/not_responding_dialog.hpp"

#include <commctrl.h>

namespace quillet::win32 {

namespace {

// The choice that keeps the program, and Quit.
enum Choice : int { kKeep = 100, kQuit = 101 };

HRESULT CALLBACK follow_box(HWND box, UINT notice, WPARAM, LPARAM, LONG_PTR shown) {
  if (notice == TDN_CREATED) *reinterpret_cast<HWND*>(shown) = box;
  if (notice == TDN_DESTROYED) *reinterpret_cast<HWND*>(shown) = nullptr;
  return S_OK;
}

// A warning box titled `title` saying `content`, with `keep` (the default) and Quit; true for Quit.
bool ask_with_quit(HWND owner, const wchar_t* title, const wchar_t* content, const wchar_t* keep, HWND* shown) {
  const TASKDIALOG_BUTTON buttons[] = {{kKeep, keep}, {kQuit, L"&Quit"}};
  TASKDIALOGCONFIG box{};
  box.cbSize = sizeof box;
  box.hwndParent = owner;
  box.pszWindowTitle = title;
  box.pszMainIcon = TD_WARNING_ICON;
  box.pszMainInstruction = title;
  box.pszContent = content;
  box.cButtons = 2;
  box.pButtons = buttons;
  box.nDefaultButton = kKeep;
  box.pfCallback = &follow_box;
  box.lpCallbackData = reinterpret_cast<LONG_PTR>(shown);
  int chosen = kKeep;
  // A box that cannot be shown asks nothing: the program goes on as it is.
  const bool asked = SUCCEEDED(::TaskDialogIndirect(&box, &chosen, nullptr, nullptr));
  *shown = nullptr;
  return asked && chosen == kQuit;
}

}  // namespace

bool ask_whether_to_quit(HWND owner, HWND* shown) {
  return ask_with_quit(owner, kNotRespondingTitle, L"Wait keeps the page and its text until it answers again.",
                       L"&Wait", shown);
}

void dismiss_as_wait(HWND box) { ::PostMessageW(box, TDM_CLICK_BUTTON, kKeep, 0); }

bool ask_to_try_again_or_quit(HWND owner, HWND* shown) {
  return ask_with_quit(owner, kCannotShowTitle,
                       L"Its page ended each time it was loaded again. What you typed is kept and comes back when "
                       L"Quillet starts.",
                       L"&Try again", shown);
}

}  // namespace quillet::win32
