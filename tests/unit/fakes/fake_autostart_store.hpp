#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/autostart_store.hpp"

namespace quillet::testing {

// A store in the registry's manner: the command is the path in plain quotation marks. It
// records every call and fails the steps it is told to with "<step> failed".
class FakeStore final : public platform::AutostartStore {
 public:
  std::optional<platform::AutostartEntry> entry;
  std::set<std::string> failing;
  std::vector<std::string> calls;

  Result<std::optional<platform::AutostartEntry>> read() override {
    if (auto ok = record("read"); !ok) return fail(ok.error());
    return entry;
  }
  Result<std::string> command_for(std::string_view executable) const override {
    if (failing.contains("command_for")) return fail("command_for failed");
    return "\"" + std::string(executable) + "\"";
  }
  Status open(bool create) override { return record(create ? "open create" : "open"); }
  Status write(std::string_view command) override {
    auto ok = record("write " + std::string(command));
    if (ok) entry = platform::AutostartEntry{std::string(command), true};
    return ok;
  }
  Status remove() override {
    auto ok = record("remove");
    if (ok) entry.reset();
    return ok;
  }

 private:
  Status record(const std::string& call) {
    calls.push_back(call);
    std::string step = call.substr(0, call.find(' '));
    if (failing.contains(step)) return fail(step + " failed");
    return {};
  }
};

}  // namespace quillet::testing
