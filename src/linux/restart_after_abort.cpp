#include "linux/restart_after_abort.hpp"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace quillet::posix {

namespace {

constexpr char kEndsVariable[] = "QUILLET_PAGE_ENDS_IN_A_ROW";

// What the trap handler hands to execve. A signal handler may not allocate, so all of it is
// made before any trap, and only the digits of the count change afterwards. It lives outside
// any object because a signal handler is given nothing but the signal.
struct NewStart {
  std::string executable;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  std::vector<char*> argv;
  std::vector<char*> envp;
  // "QUILLET_PAGE_ENDS_IN_A_ROW=" and room for the count; envp points at it.
  char ends_entry[64] = {};
  bool prepared = false;
  bool armed = false;
};

NewStart& new_start() {
  static NewStart start;
  return start;
}

std::vector<std::string> own_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = std::min(all.find('\0', start), all.size());
    arguments.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return arguments;
}

std::string own_executable() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  path.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return path;
}

bool names_ends_variable(const char* entry) {
  const std::size_t length = std::strlen(kEndsVariable);
  return std::strncmp(entry, kEndsVariable, length) == 0 && entry[length] == '=';
}

void prepare(NewStart& start) {
  start.prepared = true;
  start.executable = own_executable();
  start.arguments = own_arguments();
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!names_ends_variable(*entry)) start.environment.emplace_back(*entry);
  }
  for (std::string& argument : start.arguments) start.argv.push_back(argument.data());
  start.argv.push_back(nullptr);
  for (std::string& entry : start.environment) start.envp.push_back(entry.data());
  start.envp.push_back(start.ends_entry);
  start.envp.push_back(nullptr);
}

void start_anew(int signal) {
  const NewStart& start = new_start();
  // The new start must not inherit this one's open files (its X connection keeps the old
  // window on the screen) nor the signals blocked where the trap happened.
  close_range(3, ~0U, 0);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(start.executable.c_str(), start.argv.data(), start.envp.data());
  // It could not start anew: end as the engine meant.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

std::optional<int> page_ends_before_this_start() {
  const char* value = std::getenv(kEndsVariable);
  if (value == nullptr) return std::nullopt;
  return std::max(0, std::atoi(value));
}

void restart_on_trap(int page_ends_in_a_row) {
  NewStart& start = new_start();
  if (!start.prepared) prepare(start);
  std::snprintf(start.ends_entry, sizeof start.ends_entry, "%s=%d", kEndsVariable, page_ends_in_a_row);
  if (start.armed || start.executable.empty() || start.arguments.empty()) return;
  struct sigaction action = {};
  action.sa_handler = start_anew;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTRAP, &action, nullptr);
  start.armed = true;
}

}  // namespace quillet::posix
