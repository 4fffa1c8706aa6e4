#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace quillet::win32 {

struct IconDeleter {
  void operator()(HICON icon) const { ::DestroyIcon(icon); }
};
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// The program's icon (the executable's icon group) at `size` × `size` physical pixels, scaled
// from the nearest image where the group has no such size; the system's generic application
// icon when the executable carries none.
OwnedIcon app_icon(int size);

// The sizes the system draws icons at, at `dpi`: small (title bar, notification area) and
// large (Alt+Tab).
int small_icon_size(UINT dpi);
int large_icon_size(UINT dpi);

}  // namespace quillet::win32
