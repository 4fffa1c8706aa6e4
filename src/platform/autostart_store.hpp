#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace quillet::platform {

// The sign-in entry as the system holds it.
struct AutostartEntry {
  // The command it runs, in the store's own notation (the one `command_for` gives).
  std::string command;
  // False when the entry is there but switched off by the system's own means.
  bool enabled = true;
};

// Where the system keeps the entry that starts the program at sign-in (an XDG autostart file,
// a registry value). Every call goes to the system afresh; the store keeps no copy. Failures
// carry only the system's reason: the caller knows which step failed and words the error.
class AutostartStore {
 public:
  virtual ~AutostartStore() = default;

  // The program's entry, or nothing when there is none or it cannot be made sense of.
  // Fails only when the place that holds it cannot be read.
  virtual Result<std::optional<AutostartEntry>> read() = 0;

  // The command that starts `executable` with no arguments, written in the store's notation;
  // fails when the store cannot express that path.
  [[nodiscard]] virtual Result<std::string> command_for(std::string_view executable) const = 0;

  // Makes the entry's place ready for a change; `create` also creates it where it is missing.
  virtual Status open(bool create) = 0;

  // Replaces whatever entry there is with one that runs `command`.
  virtual Status write(std::string_view command) = 0;

  // Removes the entry; there being none already is success.
  virtual Status remove() = 0;
};

}  // namespace quillet::platform
