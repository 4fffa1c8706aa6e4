#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::page {

// The page runs only its own files: no inline or evaluated script, no frames, plugins, base
// or form targets, nothing from elsewhere. What a stray text could inject finds nothing to run.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; font-src 'self'; "
    "connect-src 'self'; frame-src 'none'; child-src 'none'; worker-src 'none'; object-src 'none'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// The MIME type by file name; engines refuse module scripts served with anything but a
// JavaScript type.
std::string_view mime_type_for(std::string_view path);

// The name of the embedded page file a request path asks for ("assets/app.css" for
// "/assets/app.css?v=1#top"; "index.html" for "/" or nothing), or nothing when the path could
// reach outside the page's files (a ".." or "." segment, a backslash, an empty segment).
std::optional<std::string> page_file_for(std::string_view path);

// Whether `url` is a page of `origin` ("scheme://host"): the origin itself or a path under it.
bool is_of_origin(std::string_view url, std::string_view origin);

}  // namespace quillet::page
