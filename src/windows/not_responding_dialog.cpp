#include "windows/not_responding_dialog.hpp"

#include <commctrl.h>

namespace quillet::win32 {

namespace {

enum Choice : int { kWait = 100, kQuit = 101 };

HRESULT CALLBACK follow_box(HWND box, UINT notice, WPARAM, LPARAM, LONG_PTR shown) {
  if (notice == TDN_CREATED) *reinterpret_cast<HWND*>(shown) = box;
  if (notice == TDN_DESTROYED) *reinterpret_cast<HWND*>(shown) = nullptr;
  return S_OK;
}

}  // namespace

bool ask_whether_to_quit(HWND owner, HWND* shown) {
  const TASKDIALOG_BUTTON buttons[] = {{kWait, L"&Wait"}, {kQuit, L"&Quit"}};
  TASKDIALOGCONFIG box{};
  box.cbSize = sizeof box;
  box.hwndParent = owner;
  box.pszWindowTitle = kNotRespondingTitle;
  box.pszMainIcon = TD_WARNING_ICON;
  box.pszMainInstruction = kNotRespondingTitle;
  box.pszContent = L"Wait keeps the page and its text until it answers again.";
  box.cButtons = 2;
  box.pButtons = buttons;
  box.nDefaultButton = kWait;
  box.pfCallback = &follow_box;
  box.lpCallbackData = reinterpret_cast<LONG_PTR>(shown);
  int chosen = kWait;
  // A box that cannot be shown asks nothing: the page keeps waiting.
  const bool asked = SUCCEEDED(::TaskDialogIndirect(&box, &chosen, nullptr, nullptr));
  *shown = nullptr;
  return asked && chosen == kQuit;
}

void dismiss_as_wait(HWND box) { ::PostMessageW(box, TDM_CLICK_BUTTON, kWait, 0); }

}  // namespace quillet::win32
