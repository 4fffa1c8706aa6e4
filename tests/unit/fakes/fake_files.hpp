#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_access.hpp"

namespace quillet::testing {

// Files held in memory, with the failures a disk can give: an append that the disk takes only
// part of before it fails (a full disk), and a sync that fails after the bytes went out.
class FakeFiles final : public platform::FileAccess {
 public:
  std::map<std::filesystem::path, std::string> contents;
  // Bytes an append writes before it fails; none: it writes all.
  std::optional<std::size_t> append_fails_after;
  bool sync_fails = false;
  // Runs after each of our failed appends has written what it could: another writer's turn.
  std::function<void(std::string& content)> meanwhile;

  [[nodiscard]] Result<std::unique_ptr<platform::File>> open_for_append(
      const std::filesystem::path& path) const override {
    return std::make_unique<OpenFile>(const_cast<FakeFiles&>(*this), contents_at(path));
  }
  [[nodiscard]] Result<std::unique_ptr<platform::File>> open_for_reading(
      const std::filesystem::path& path) const override {
    if (!contents.contains(path)) return nullptr;
    return std::make_unique<OpenFile>(const_cast<FakeFiles&>(*this), contents_at(path));
  }
  [[nodiscard]] Status create_folders(const std::filesystem::path&) const override { return {}; }

 private:
  std::string& contents_at(const std::filesystem::path& path) const {
    return const_cast<FakeFiles&>(*this).contents[path];
  }

  class OpenFile final : public platform::File {
   public:
    OpenFile(FakeFiles& files, std::string& content) : files_(files), content_(content) {}
    [[nodiscard]] Result<std::uint64_t> size() const override { return content_.size(); }
    Status read_at(std::uint64_t offset, std::span<char> buffer) const override {
      if (offset + buffer.size() > content_.size()) return fail("the file became shorter while it was read");
      std::copy_n(content_.begin() + static_cast<std::ptrdiff_t>(offset), buffer.size(), buffer.begin());
      return {};
    }
    Status append(std::string_view data) override {
      if (!files_.append_fails_after) {
        content_ += data;
        return {};
      }
      content_ += data.substr(0, std::min(*files_.append_fails_after, data.size()));
      if (files_.meanwhile) files_.meanwhile(content_);
      return fail("No space left on device");
    }
    Status truncate(std::uint64_t size) override {
      if (size > content_.size()) return fail("the file is shorter");
      content_.resize(size);
      return {};
    }
    bool lock_for_append(std::chrono::milliseconds) override { return true; }
    Status sync() override {
      if (files_.sync_fails) return fail("Input/output error");
      return {};
    }
    void keep_private() override {}

   private:
    FakeFiles& files_;
    std::string& content_;
  };
};

}  // namespace quillet::testing
