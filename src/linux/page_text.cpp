/*
 * Only text that fails simdjson's check or holds a NUL is copied by GLib, whose explicit length
 * reaches past inner NULs.
 */
#include "linux/page_text.hpp"

#include <glib.h>
#include <simdjson.h>

namespace quillet::gtk {

std::string page_text(std::string text) {
  if (simdjson::validate_utf8(text.data(), text.size()) && text.find('\0') == std::string::npos) return text;
  g_autofree char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  return valid;
}

}  // namespace quillet::gtk
