/*
 * Answers page requests from a caller's reader: page_response checks the origin, has page_file_for
 * turn the rest of the URL into a file name, reads that file and labels it by its suffix. A
 * refused path and a failed read end in the same 404.
 */
#include "page/content.hpp"

#include <array>
#include <utility>

namespace quillet::page {

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".woff2", "font/woff2"},
  }};
  // Suffixes match by exact case, so "a.PNG" gets the fallback type.
  for (const auto& [suffix, type] : kTypes) {
    if (path.ends_with(suffix)) return type;
  }
  return "application/octet-stream";
}

std::optional<std::string> page_file_for(std::string_view path) {
  // With neither mark present, find_first_of gives npos and substr keeps the whole path.
  path = path.substr(0, path.find_first_of("?#"));
  if (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) return "index.html";
  if (path.find('\\') != std::string_view::npos) return std::nullopt;
  for (std::string_view rest = path;;) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    // A trailing slash leaves an empty last segment, so "assets/" is refused; so is "//a", since
    // only one leading slash was dropped.
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return std::string(path);
}

bool is_of_origin(std::string_view url, std::string_view origin) {
  if (!url.starts_with(origin)) return false;
  url.remove_prefix(origin.size());
  return url.empty() || url.front() == '/';
}

PageResponse page_response(std::string_view url, const PageFileReader& read_file) {
  if (!is_of_origin(url, kPageOrigin)) return {403, "Forbidden", "", ""};
  const auto file = page_file_for(url.substr(kPageOrigin.size()));
  auto content = file ? read_file(*file) : Result<std::string>(fail("no such page file"));
  if (!content) return {404, "Not Found", "Content-Type: text/plain", "not found"};
  return {200, "OK",
          "Content-Type: " + std::string(mime_type_for(*file)) +
              "\r\nContent-Security-Policy: " + std::string(kContentSecurityPolicy),
          std::move(*content)};
}

}  // namespace quillet::page
