#include "windows/app_icon.hpp"

#include "windows/resources/resource_ids.h"

namespace quillet::win32 {

OwnedIcon app_icon(int size) {
  // Not shared: a shared icon keeps the size it was first loaded at.
  auto* own = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(QUILLET_APP_ICON),
                                              IMAGE_ICON, size, size, 0));
  if (own != nullptr) return OwnedIcon(own);
  return OwnedIcon(static_cast<HICON>(::CopyImage(::LoadIconW(nullptr, IDI_APPLICATION), IMAGE_ICON, size, size, 0)));
}

int small_icon_size(UINT dpi) { return ::GetSystemMetricsForDpi(SM_CXSMICON, dpi); }
int large_icon_size(UINT dpi) { return ::GetSystemMetricsForDpi(SM_CXICON, dpi); }

}  // namespace quillet::win32
