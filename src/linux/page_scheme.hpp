#pragma once

#include <string_view>

#include <webkit2/webkit2.h>

namespace quillet::gtk {

// Serves the page files compiled into the executable (GResource under `resource_prefix`) at
// `<scheme>://<host>/...`. Nothing is ever read from disk; unknown paths and other hosts
// answer 404.
void register_page_scheme(WebKitWebContext* context, std::string_view scheme, std::string_view host,
                          std::string_view resource_prefix);

// The MIME type by file name; WebKit refuses module scripts served with anything but a
// JavaScript type.
std::string_view mime_type_for(std::string_view path);

}  // namespace quillet::gtk
