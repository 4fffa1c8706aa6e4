/*
 * Pins down how a URL becomes an answer for the embedded page. The first tests take the parts one
 * at a time: the path to a file name, the file name to a MIME type, the URL to its origin. The
 * page_response() test then checks the combined status, headers and body, with a small reader
 * standing for the embedded files. The last test guards the policy text that goes out with a
 * served file.
 */
#include "page/content.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillet::page {
namespace {

TEST(PageFileFor, NamesTheEmbeddedFileAndRefusesWhatCouldLeaveThePage) {
  struct Case {
    const char* path;
    // Empty when the path is refused, which is different from naming a file that does not exist.
    std::optional<std::string> file;
  };
  // Query and fragment are cut off before the name is taken, so "/?lang=de" is the same as "/". An
  // empty, "." or ".." segment or a backslash refuses the whole path; it is not normalised, so
  // "/assets/../index.html" fails although it would end at a real file.
  const Case cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/?lang=de", "index.html"},
      {"/#editor", "index.html"},
      {"/index.html", "index.html"},
      {"/assets/app.css?v=2#x", "assets/app.css"},
      {"/assets/parts/editor.js", "assets/parts/editor.js"},
      {"/../secret", std::nullopt},
      {"/assets/../index.html", std::nullopt},
      {"/assets/./app.css", std::nullopt},
      {"/assets//app.css", std::nullopt},
      {"/assets/", std::nullopt},
      {"/assets\\..\\x", std::nullopt},
      {"/%2e%2e/x", "%2e%2e/x"},  // never decoded, so it names no file of ours
  };
  for (const auto& c : cases) EXPECT_EQ(page_file_for(c.path), c.file) << c.path;
}

TEST(MimeTypeFor, GivesScriptsAJavaScriptTypeAndUnknownFilesNone) {
  struct Case {
    const char* path;
    const char* type;
  };
  // The type comes from the extension: a file named just "js" has none and falls back to the
  // generic binary type.
  const Case cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"assets/main.js", "text/javascript; charset=utf-8"},
      {"assets/app.css", "text/css; charset=utf-8"},
      {"icon.svg", "image/svg+xml"},
      {"icon.png", "image/png"},
      {"notes.txt", "application/octet-stream"},
      {"js", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(mime_type_for(c.path), c.type) << c.path;
}

TEST(IsOfOrigin, AcceptsTheOriginAndItsPathsOnly) {
  struct Case {
    const char* url;
    bool own;
  };
  const Case cases[] = {
      {"http://quillet.localhost/index.html", true},
      {"http://quillet.localhost", true},
      {"http://quillet.localhost/", true},
      {"http://quillet.localhost.evil.example/", false},
      {"http://quillet.localhost:8080/", false},
      {"https://quillet.localhost/", false},
      {"file:///C:/index.html", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_of_origin(c.url, "http://quillet.localhost"), c.own) << c.url;
}

TEST(PageResponse, ServesTheOriginsFilesWithTypeAndPolicyAndRefusesTheRest) {
  // Knows a single file, so any other name takes the reader's failure path, which must show up as
  // a 404.
  const PageFileReader read = [](std::string_view file) -> Result<std::string> {
    if (file == "index.html") return std::string("<!doctype html>");
    return fail("no such page file");
  };
  const std::string served = "Content-Type: text/html; charset=utf-8\r\nContent-Security-Policy: " +
                             std::string(kContentSecurityPolicy);
  struct Case {
    const char* url;
    int status;
    std::string headers;
    const char* body;
  };
  // A foreign origin gets 403 with no headers or body, while a bad or missing path on the own
  // origin gets a plain 404. The policy header is expected only with a served file.
  const Case cases[] = {
      {"http://quillet.localhost/", 200, served, "<!doctype html>"},
      {"http://quillet.localhost/index.html?restarted", 200, served, "<!doctype html>"},
      {"http://quillet.localhost/assets/missing.js", 404, "Content-Type: text/plain", "not found"},
      {"http://quillet.localhost/../index.html", 404, "Content-Type: text/plain", "not found"},
      {"http://example.com/index.html", 403, "", ""},
      {"http://quillet.localhost.example.com/index.html", 403, "", ""},
  };
  for (const auto& c : cases) {
    const PageResponse answer = page_response(c.url, read);
    EXPECT_EQ(answer.status, c.status) << c.url;
    EXPECT_EQ(answer.headers, c.headers) << c.url;
    EXPECT_EQ(answer.body, c.body) << c.url;
  }
}

TEST(ContentSecurityPolicy, AllowsOnlyThePagesOwnFiles) {
  EXPECT_TRUE(kContentSecurityPolicy.starts_with("default-src 'self'; script-src 'self';"));
  // Rules out 'unsafe-inline' and 'unsafe-eval' in every directive at once.
  EXPECT_EQ(kContentSecurityPolicy.find("unsafe"), std::string_view::npos);
  EXPECT_NE(kContentSecurityPolicy.find("object-src 'none'"), std::string_view::npos);
}

}  // namespace
}  // namespace quillet::page
