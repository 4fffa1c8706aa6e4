#include "linux/autostart_entry.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

namespace quillet::xdg {

namespace {

constexpr const char* kGroup = "Desktop Entry";
constexpr const char* kFileName = "quillet.desktop";
constexpr const char* kProgramName = "Quillet";

struct FreeText {
  void operator()(char* text) const { g_free(text); }
};
struct FreeKeyFile {
  void operator()(GKeyFile* keys) const { g_key_file_free(keys); }
};
using OwnedText = std::unique_ptr<char, FreeText>;
using KeyFile = std::unique_ptr<GKeyFile, FreeKeyFile>;

std::string take_message(GError* error) {
  std::string message = error->message;
  g_error_free(error);
  return message;
}

std::string describe(const std::filesystem::path& path, int error_number) {
  return path.string() + ": " + g_strerror(error_number);
}

bool is_missing(int error_number) { return error_number == ENOENT || error_number == ENOTDIR; }

// The Exec rules: an argument with reserved characters goes in double quotes, inside which
// `"`, backtick, `$` and `\` take a backslash; `%` is doubled because field codes are expanded
// even inside quotes. Quoting every path keeps the command one exact, comparable form.
std::string exec_quoted(std::string_view path) {
  std::string command = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') command += '\\';
    if (c == '%') command += '%';
    command += c;
  }
  command += '"';
  return command;
}

// A missing file (or a missing folder on the way) is no entry.
Result<std::optional<std::string>> read_text(const std::filesystem::path& file) {
  char* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(file.c_str(), &contents, &length, &error)) {
    bool missing = error->domain == G_FILE_ERROR &&
                   (error->code == G_FILE_ERROR_NOENT || error->code == G_FILE_ERROR_NOTDIR);
    std::string message = take_message(error);
    if (missing) return std::nullopt;
    return fail(message);
  }
  OwnedText owned(contents);
  return std::string(contents, length);
}

bool flag(GKeyFile* keys, const char* key, bool absent) {
  GError* error = nullptr;
  gboolean value = g_key_file_get_boolean(keys, kGroup, key, &error);
  if (error != nullptr) {
    g_error_free(error);
    return absent;
  }
  return value != FALSE;
}

// Desktop Entry parsing, with the string-value escapes undone. A file that is not a Desktop
// Entry with an Exec key starts nothing, so it is no entry either.
std::optional<platform::AutostartEntry> parse_entry(const std::string& text) {
  KeyFile keys(g_key_file_new());
  if (!g_key_file_load_from_data(keys.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
    return std::nullopt;
  }
  OwnedText exec(g_key_file_get_string(keys.get(), kGroup, "Exec", nullptr));
  if (!exec) return std::nullopt;
  bool enabled = !flag(keys.get(), "Hidden", false) && flag(keys.get(), "X-GNOME-Autostart-enabled", true);
  return platform::AutostartEntry{exec.get(), enabled};
}

std::string entry_text(std::string_view command) {
  KeyFile keys(g_key_file_new());
  g_key_file_set_string(keys.get(), kGroup, "Type", "Application");
  g_key_file_set_string(keys.get(), kGroup, "Name", kProgramName);
  g_key_file_set_string(keys.get(), kGroup, "Exec", std::string(command).c_str());
  gsize length = 0;
  OwnedText data(g_key_file_to_data(keys.get(), &length, nullptr));
  return std::string(data.get(), length);
}

}  // namespace

Result<std::filesystem::path> DesktopAutostartStore::autostart_dir() const {
  auto config = config_home_();
  if (!config) return config;
  return *config / "autostart";
}

Result<std::filesystem::path> DesktopAutostartStore::entry_file() const {
  auto dir = autostart_dir();
  if (!dir) return dir;
  return *dir / kFileName;
}

Result<std::optional<platform::AutostartEntry>> DesktopAutostartStore::read() {
  auto file = entry_file();
  if (!file) return fail(file.error());
  auto text = read_text(*file);
  if (!text) return fail(text.error());
  if (!*text) return std::nullopt;
  return parse_entry(**text);
}

Result<std::string> DesktopAutostartStore::command_for(std::string_view executable) const {
  if (!g_utf8_validate(executable.data(), static_cast<gssize>(executable.size()), nullptr)) {
    return fail("the path is not UTF-8 text, which a desktop entry cannot hold: " + std::string(executable));
  }
  // GLib looks the program up before it undoes the `%%` escape, and drops an entry whose
  // program it cannot find, so GNOME would never start a program whose path holds `%`. Such a
  // path goes to the shell as an argument instead, which nothing looks up.
  if (executable.find('%') != std::string_view::npos) {
    return R"(/bin/sh -c "exec \"\$0\"" )" + exec_quoted(executable);
  }
  return exec_quoted(executable);
}

Status DesktopAutostartStore::open(bool create) {
  auto dir = autostart_dir();
  if (!dir) return fail(dir.error());
  if (create && g_mkdir_with_parents(dir->c_str(), 0700) != 0) return fail(describe(*dir, errno));
  return {};
}

Status DesktopAutostartStore::write(std::string_view command) {
  auto file = entry_file();
  if (!file) return fail(file.error());
  std::string text = entry_text(command);
  GError* error = nullptr;
  auto flags = static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE);
  if (!g_file_set_contents_full(file->c_str(), text.data(), static_cast<gssize>(text.size()), flags, 0644, &error)) {
    return fail(take_message(error));
  }
  return {};
}

Status DesktopAutostartStore::remove() {
  auto file = entry_file();
  if (!file) return fail(file.error());
  if (g_unlink(file->c_str()) == 0) return {};
  int error_number = errno;
  if (is_missing(error_number)) return {};
  return fail(describe(*file, error_number));
}

Result<std::string> started_from(std::string link, bool file_gone, const std::function<bool(const std::string&)>& is_program) {
  if (!file_gone) return link;
  constexpr std::string_view kDeleted = " (deleted)";
  if (link.ends_with(kDeleted)) {
    std::string path = link.substr(0, link.size() - kDeleted.size());
    if (is_program(path)) return path;
    link = std::move(path);
  }
  return fail("the program's file was removed while it runs, and no program is at " + link + " now");
}

Result<std::string> running_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail("/proc/self/exe: " + error.message());
  // The link still leads to the running file when it has no name left (st_nlink 0).
  struct stat running{};
  const bool gone = ::stat("/proc/self/exe", &running) == 0 && running.st_nlink == 0;
  return started_from(path.string(), gone, [](const std::string& candidate) {
    struct stat status{};
    return ::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(candidate.c_str(), X_OK) == 0;
  });
}

}  // namespace quillet::xdg
