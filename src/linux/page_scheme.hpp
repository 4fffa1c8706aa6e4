#pragma once

#include <string_view>

#include <webkit2/webkit2.h>

namespace quillet::gtk {

// Serves the page files compiled into the executable (GResource under `resource_prefix`) at
// `<scheme>://<host>/...`. Nothing is ever read from disk; unknown paths and other hosts
// answer 404.
void register_page_scheme(WebKitWebContext* context, std::string_view scheme, std::string_view host,
                          std::string_view resource_prefix);

}  // namespace quillet::gtk
