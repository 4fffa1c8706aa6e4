#include "linux/page_text.hpp"

#include <glib.h>

namespace quillet::gtk {

std::string page_text(std::string_view text) {
  g_autofree char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  return valid;
}

}  // namespace quillet::gtk
