/*
 * Fills in only the module, the name and the procedure of a window class; the rest stays zero.
 */
#include "windows/window_class.hpp"

#include "windows/text.hpp"

namespace quillet::win32 {

Status register_plain_class(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = name;
  window_class.lpfnWndProc = procedure;
  // A repeated name keeps the procedure it was first registered with.
  if (::RegisterClassExW(&window_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return fail(last_error());
  return {};
}

}  // namespace quillet::win32
