#pragma once

#include <string>
#include <string_view>

namespace quillet {

// Everything the program is told at build time. The page origin never changes: the web
// view keys local storage (language and theme choices) by it.
struct WindowConfig {
  std::string_view label = "main";
  std::string_view title = "Quillet";
  int width = 900;
  int height = 620;
  int min_width = 620;
  int min_height = 420;
  bool always_on_top = true;
  bool decorated = true;
};

struct AppConfig {
  std::string_view product_name = "Quillet";
  std::string_view version = "1.0.4";
  int version_major = 1;
  int version_minor = 0;
  int version_micro = 4;
  std::string_view identifier = "local.quillet.desktop";
  std::string_view description = "A lightweight desktop text editing helper";
  std::string_view page_scheme = "quillet";
  std::string_view page_host = "app";
  std::string_view page_entry = "index.html";
  WindowConfig window;
};

inline constexpr AppConfig kAppConfig{};

// What the program tells the user when it cannot start (status 101): "error while running
// Quillet: " and the reason.
inline std::string start_failure_text(std::string_view reason) {
  return "error while running " + std::string(kAppConfig.product_name) + ": " + std::string(reason);
}

}  // namespace quillet
