#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace quillet::gtk {

// The body served at a path that is no page file, or nothing (404).
using ProducedBody = std::function<std::optional<std::string>(std::string_view path)>;

// Serves the page files compiled into the executable (GResource under `resource_prefix`) at
// `<scheme>://<host>/...`, and at any other path what `produced` makes, as JSON. Nothing is
// ever read from disk; unknown paths and other hosts answer 404.
void register_page_scheme(WebKitWebContext* context, std::string_view scheme, std::string_view host,
                          std::string_view resource_prefix, ProducedBody produced);

// The MIME type by file name; WebKit refuses module scripts served with anything but a
// JavaScript type.
std::string_view mime_type_for(std::string_view path);

}  // namespace quillet::gtk
