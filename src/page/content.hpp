#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace quillet::page {

// The page's one origin where the host picks it (WebView2), the same on every run, so what the
// page keeps in local storage (language, dark look) lasts. The host answers every request to it
// from the executable and refuses every other request, so nothing is ever looked up or fetched.
// A .localhost name is a secure context for the engine, which its clipboard API asks for.
inline constexpr std::string_view kPageOrigin = "http://quillet.localhost";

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

// A host's answer to one request of its engine, for a host that answers every request itself.
struct PageResponse {
  int status;
  std::string_view reason;
  // "Name: value" lines joined by CRLF; empty for a refusal.
  std::string headers;
  std::string body;
};

// The content of the embedded page file of that name, or why there is none.
using PageFileReader = std::function<Result<std::string>(std::string_view file)>;

// The answer to a request for `url`: a page file of kPageOrigin with its type and the
// content-security policy, 404 for a file the page does not have, 403 for anywhere else.
PageResponse page_response(std::string_view url, const PageFileReader& read_file);

}  // namespace quillet::page
