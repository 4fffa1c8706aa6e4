#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>

#include "windows/text.hpp"

namespace quillet::win32::testing {

// A program a test starts, ended (if it still runs) when the object goes, whatever the test's
// outcome. With `capture`, what it writes to its standard output and error goes into a pipe
// with room for far more than a test program says, read once it has ended: a process it starts
// in turn (Wine's desktop process, say) may keep the pipe open, so its end is never waited for.
class Child {
 public:
  enum class Output { capture, none };

  explicit Child(const std::wstring& program, const std::wstring& arguments = {}, Output output = Output::capture) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write_end = nullptr;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (output == Output::capture) {
      if (!::CreatePipe(&read_end_, &write_end, &inherit, kPipeBytes)) {
        error_ = last_error("no pipe: ");
        return;
      }
      ::SetHandleInformation(read_end_, HANDLE_FLAG_INHERIT, 0);
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdOutput = write_end;
      startup.hStdError = write_end;
    }
    std::wstring command = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, output == Output::capture, 0, nullptr,
                          nullptr, &startup, &process_)) {
      error_ = last_error("not started: ");
      process_ = {};
    }
    if (write_end != nullptr) ::CloseHandle(write_end);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (process_.hProcess != nullptr) {
      if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(process_.hProcess, 1);
      ::WaitForSingleObject(process_.hProcess, 10000);
    }
    if (read_end_ != nullptr) ::CloseHandle(read_end_);
    if (process_.hThread != nullptr) ::CloseHandle(process_.hThread);
    if (process_.hProcess != nullptr) ::CloseHandle(process_.hProcess);
  }

  // Empty once started; the reason otherwise.
  [[nodiscard]] const std::string& start_error() const { return error_; }
  [[nodiscard]] DWORD id() const { return process_.dwProcessId; }

  // Its exit status once it has ended within `limit`; nothing while it still runs.
  std::optional<DWORD> wait(std::chrono::milliseconds limit) {
    if (process_.hProcess == nullptr) return std::nullopt;
    if (::WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
      return std::nullopt;
    }
    DWORD status = 0;
    ::GetExitCodeProcess(process_.hProcess, &status);
    return status;
  }

  // What it has written so far; all of it once it has ended.
  const std::string& output() {
    DWORD waiting = 0;
    while (read_end_ != nullptr && ::PeekNamedPipe(read_end_, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
      std::string chunk(waiting, '\0');
      DWORD got = 0;
      if (!::ReadFile(read_end_, chunk.data(), waiting, &got, nullptr)) break;
      output_.append(chunk, 0, got);
    }
    return output_;
  }

 private:
  static constexpr DWORD kPipeBytes = 1 << 20;

  PROCESS_INFORMATION process_{};
  HANDLE read_end_ = nullptr;
  std::string output_;
  std::string error_;
};

// The folder of the running test program, with its trailing backslash.
inline std::wstring own_folder() {
  std::wstring self(32768, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return self.substr(0, self.find_last_of(L'\\') + 1);
}

}  // namespace quillet::win32::testing
