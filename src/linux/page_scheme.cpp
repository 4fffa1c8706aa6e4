/*
 * Answers the web view's requests for page files from resources inside the executable.
 * Registration stores the host and resource prefix in a heap object that WebKit hands back to
 * serve() with each request. There the URI is first checked against the host and turned into a
 * file path, then looked up under the prefix; a miss at either step ends in the same 404. A file
 * that is found goes out with its MIME type and the content security policy.
 */
#include "linux/page_scheme.hpp"

#include <optional>
#include <string>

#include <libsoup/soup.h>

#include "page/content.hpp"

namespace quillet::gtk {

namespace {

struct PageOrigin {
  std::string host;
  std::string resource_prefix;
};

void respond_not_found(WebKitURISchemeRequest* request) {
  // Static because the stream reads these bytes in place, after this function has returned; the
  // size less one leaves out the closing NUL.
  static constexpr char kBody[] = "not found";
  GInputStream* stream = g_memory_input_stream_new_from_data(kBody, sizeof kBody - 1, nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, sizeof kBody - 1);
  webkit_uri_scheme_response_set_status(response, 404, "Not Found");
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// The page file a request to our host names, or nothing.
std::optional<std::string> own_path(const PageOrigin& origin, const char* uri) {
  g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  // g_strcmp0 accepts a null host, so a URI without one counts as a mismatch.
  if (parsed == nullptr || g_strcmp0(g_uri_get_host(parsed), origin.host.c_str()) != 0) return std::nullopt;
  return page::page_file_for(g_uri_get_path(parsed));
}

// The page file at `path`, or nullptr.
GBytes* page_file_at(const PageOrigin& origin, const std::string& path) {
  // With prefix "/p" and path "a.js" this looks up "/p/a.js". The caller owns the reference
  // returned and must drop it.
  const std::string resource = origin.resource_prefix + "/" + path;
  return g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& origin = *static_cast<const PageOrigin*>(data);
  auto path = own_path(origin, webkit_uri_scheme_request_get_uri(request));
  GBytes* bytes = path ? page_file_at(origin, *path) : nullptr;
  if (bytes == nullptr) {
    respond_not_found(request);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, std::string(page::mime_type_for(*path)).c_str());
  // The response takes over these headers, so they are not released below, unlike the response,
  // stream and bytes, whose references here are given up once the request is finished.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(page::kContentSecurityPolicy).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, std::string_view scheme, std::string_view host,
                          std::string_view resource_prefix) {
  // Owned by the context's registration from here on; the last callback deletes it when WebKit
  // lets the handler go.
  auto* origin = new PageOrigin{std::string(host), std::string(resource_prefix)};
  // A string_view need not end in NUL, which the C calls below rely on.
  const std::string scheme_name(scheme);
  webkit_web_context_register_uri_scheme(
      context, scheme_name.c_str(), serve, origin,
      [](gpointer data) { delete static_cast<PageOrigin*>(data); });
  // A secure context is what the asynchronous clipboard and module scripts ask for; the files
  // come from the executable, never from a network.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme_name.c_str());
  // Module scripts are fetched in CORS mode, so the scheme needs this as well as the secure mark.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme_name.c_str());
}

}  // namespace quillet::gtk
