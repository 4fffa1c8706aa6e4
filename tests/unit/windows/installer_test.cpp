// windows.h first: the shell headers rely on its definitions.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "process_support.hpp"
#include "registry_support.hpp"
#include "window_support.hpp"
#include "windows/run_key_store.hpp"
#include "windows/text.hpp"

namespace quillet::win32 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quillet";
// Wine's answer to "which Windows is this" for the installer alone (Wine says Windows 7 unless told).
constexpr wchar_t kInstallerWindows[] = L"Software\\Wine\\AppDefaults\\quillet-setup.exe";
constexpr wchar_t kApprovedKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

fs::path built(const wchar_t* relative) { return fs::path(testing::own_folder() + relative).lexically_normal(); }

fs::path known_folder(REFKNOWNFOLDERID id) {
  wchar_t* raw = nullptr;
  ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
  fs::path folder(raw != nullptr ? raw : L"");
  ::CoTaskMemFree(raw);
  return folder;
}

std::optional<std::wstring> registry_text(HKEY root, const wchar_t* key, const wchar_t* name) {
  DWORD size = 0;
  if (::RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  std::wstring text(size / sizeof(wchar_t), L'\0');
  ::RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, text.data(), &size);
  text.resize(size / sizeof(wchar_t) - 1);
  return text;
}

std::optional<DWORD> registry_number(const wchar_t* key, const wchar_t* name) {
  DWORD number = 0;
  DWORD size = sizeof number;
  if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &number, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return number;
}

bool key_exists(const wchar_t* key) {
  HKEY handle = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  ::RegCloseKey(handle);
  return true;
}

bool value_exists(const wchar_t* key, const wchar_t* name) {
  return ::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// Where a shortcut leads, as the shell reads it.
std::wstring shortcut_target(const fs::path& shortcut) {
  std::wstring target(MAX_PATH, L'\0');
  IShellLinkW* link = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link)))) {
    return L"no shell link object";
  }
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (SUCCEEDED(file->Load(shortcut.c_str(), STGM_READ)) &&
        SUCCEEDED(link->GetPath(target.data(), MAX_PATH, nullptr, 0))) {
      target.resize(target.find(L'\0'));
    } else {
      target = L"unreadable shortcut";
    }
    file->Release();
  }
  link->Release();
  return target;
}

// Runs the installer or the uninstaller silently and answers its exit status.
std::optional<DWORD> run_silently(const fs::path& program, const std::wstring& arguments) {
  testing::Child child(program.wstring(), arguments, testing::Child::Output::none);
  if (!child.start_error().empty()) return std::nullopt;
  return child.wait(120s);
}

// The quiet uninstall runs a copy of itself from a temporary folder and returns at once; its
// result is the uninstall entry gone.
bool uninstall_quietly() {
  auto command = registry_text(HKEY_CURRENT_USER, kUninstallKey, L"QuietUninstallString");
  if (!command || !command->starts_with(L'"')) return false;
  const std::size_t end = command->find(L'"', 1);
  if (run_silently(command->substr(1, end - 1), command->substr(end + 1)) != 0u) return false;
  return testing::pump_until([] { return !key_exists(kUninstallKey); }, 120s);
}

class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    set_installers_windows(L"win10");
    testing::delete_run_value();
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kApprovedKey, kRunValueName.data());
  }
  void TearDown() override {
    if (key_exists(kUninstallKey)) uninstall_quietly();
    testing::delete_run_value();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kInstallerWindows);
    ::CoUninitialize();
  }

  static void set_installers_windows(const wchar_t* version) {
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kInstallerWindows, L"Version", REG_SZ, version,
                      static_cast<DWORD>((std::wcslen(version) + 1) * sizeof(wchar_t)));
  }

  const fs::path setup_ = built(QUILLET_SETUP_FROM_TESTS);
  const fs::path loader_ = built(QUILLET_LOADER_FROM_TESTS);
  const fs::path folder_ = known_folder(FOLDERID_LocalAppData) / L"Programs" / L"Quillet";
  const fs::path shortcut_ = known_folder(FOLDERID_Programs) / L"Quillet.lnk";
  const fs::path history_ = known_folder(FOLDERID_RoamingAppData) / L"local.quillet.desktop" / L"history.jsonl";
  const fs::path profile_ = known_folder(FOLDERID_LocalAppData) / L"local.quillet.desktop";
};

TEST_F(Installer, InstallsForTheUserAndUninstallsKeepingTheHistoryAndTheRunKey) {
  ASSERT_EQ(run_silently(setup_, L"/S"), 0u);

  const fs::path program = folder_ / L"quillet.exe";
  EXPECT_EQ(fs::file_size(program), fs::file_size(built(QUILLET_EXE_FROM_TESTS)));
  // Without the WebView2 SDK (when the build machine could not fetch it) there is no loader to
  // install; with it, it goes beside the program.
  EXPECT_EQ(fs::exists(folder_ / L"WebView2Loader.dll"), fs::exists(loader_));
  EXPECT_EQ(fs::path(shortcut_target(shortcut_)), program);

  const std::wstring quoted_uninstaller = L"\"" + (folder_ / L"uninstall.exe").wstring() + L"\"";
  EXPECT_EQ(registry_text(HKEY_CURRENT_USER, kUninstallKey, L"DisplayName"), L"Quillet");
  EXPECT_EQ(registry_text(HKEY_CURRENT_USER, kUninstallKey, L"DisplayVersion"), L"1.0.4");
  EXPECT_EQ(registry_text(HKEY_CURRENT_USER, kUninstallKey, L"Publisher"), L"Quillet");
  EXPECT_EQ(registry_text(HKEY_CURRENT_USER, kUninstallKey, L"DisplayIcon"), program.wstring() + L",0");
  EXPECT_EQ(registry_text(HKEY_CURRENT_USER, kUninstallKey, L"InstallLocation"), folder_.wstring());
  EXPECT_EQ(registry_text(HKEY_CURRENT_USER, kUninstallKey, L"UninstallString"), quoted_uninstaller);
  EXPECT_EQ(registry_text(HKEY_CURRENT_USER, kUninstallKey, L"QuietUninstallString"), quoted_uninstaller + L" /S");
  // In KiB, the program at least.
  EXPECT_GE(registry_number(kUninstallKey, L"EstimatedSize").value_or(0), fs::file_size(program) / 1024);
  EXPECT_EQ(testing::read_run_value(), std::nullopt) << "starting at sign-in is off unless asked for";

  fs::create_directories(history_.parent_path());
  std::ofstream(history_) << "{}\n";
  fs::create_directories(profile_ / L"WebView2" / L"Default");
  std::ofstream(profile_ / L"WebView2" / L"Default" / L"Preferences") << "{}\n";
  ASSERT_TRUE(testing::write_run_value({REG_SZ, testing::bytes_of(L"\"C:\\Elsewhere\\quillet.exe\"")}));

  ASSERT_TRUE(uninstall_quietly());
  EXPECT_FALSE(fs::exists(folder_));
  EXPECT_FALSE(fs::exists(shortcut_));
  EXPECT_TRUE(fs::exists(history_)) << "the history stays";
  EXPECT_FALSE(fs::exists(profile_)) << "the web view's profile goes";
  EXPECT_NE(testing::read_run_value(), std::nullopt) << "another Quillet's Run value is not ours to remove";
  fs::remove_all(history_.parent_path());
}

TEST_F(Installer, RefusesWindowsBefore10) {
  set_installers_windows(L"win81");
  EXPECT_EQ(run_silently(setup_, L"/S"), 2u) << "aborted";
  EXPECT_FALSE(fs::exists(folder_));
  EXPECT_FALSE(key_exists(kUninstallKey));
}

TEST_F(Installer, AutostartWritesTheProgramsOwnRunValueAndUninstallingRemovesOnlyThat) {
  const BYTE disabled[12] = {3};
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kApprovedKey, kRunValueName.data(), REG_BINARY, disabled,
                              sizeof disabled),
            ERROR_SUCCESS);
  ASSERT_EQ(run_silently(setup_, L"/S /AUTOSTART"), 0u);

  RunKeyStore store;
  const std::wstring program = (folder_ / L"quillet.exe").wstring();
  auto command = store.command_for(to_utf8(program).value());
  ASSERT_TRUE(command);
  EXPECT_EQ(testing::read_run_value(), (testing::RawValue{REG_SZ, testing::bytes_of(to_utf16(*command).value())}));
  EXPECT_FALSE(value_exists(kApprovedKey, kRunValueName.data()))
      << "switched on, the disabled mark is gone";

  ASSERT_TRUE(uninstall_quietly());
  EXPECT_EQ(testing::read_run_value(), std::nullopt);
  EXPECT_TRUE(key_exists(kRunKeyPath.data())) << "the Run key itself stays";
}

// A file's last write time, and a time far back that no build has.
FILETIME written_at(const fs::path& file) {
  FILETIME times[3]{};
  const HANDLE handle = ::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  ::GetFileTime(handle, &times[0], &times[1], &times[2]);
  ::CloseHandle(handle);
  return times[2];
}

constexpr FILETIME kLongAgo{0x256D4000, 0x01BF53EB};  // 2000-01-01

bool set_written_at(const fs::path& file, FILETIME time) {
  const HANDLE handle = ::CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  const bool set = handle != INVALID_HANDLE_VALUE && ::SetFileTime(handle, nullptr, nullptr, &time);
  ::CloseHandle(handle);
  return set;
}

bool long_ago(const fs::path& file) {
  const FILETIME written = written_at(file);
  return ::CompareFileTime(&written, &kLongAgo) == 0;
}

// A file open as Windows holds a running program's image: others may read it, not write it.
class HeldFile {
 public:
  explicit HeldFile(const fs::path& file)
      : handle_(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile() {
    if (held()) ::CloseHandle(handle_);
  }
  [[nodiscard]] bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// Windows locks a running program's files, so the installer and the uninstaller first ask a
// running Quillet to quit. Wine has no WebView2 runtime, so the installed quillet.exe runs here
// as far as its start-failure box, which holds its files all the same and must be found and
// told to go. What will not let go of a file (here this test, holding the one written last)
// stops them before they change anything, with a non-zero status.
TEST_F(Installer, InstallingOrUninstallingOverARunningQuilletAsksItToQuitAndStopsWhenAFileStaysInUse) {
  struct Case {
    const char* name;
    bool uninstall;
    bool held;  // a file stays in use; otherwise Quillet runs
  };
  const Case cases[] = {
      {"installing over a running Quillet", false, false},
      {"uninstalling a running Quillet", true, false},
      {"installing over a file in use", false, true},
      {"uninstalling with a file in use", true, true},
  };
  const fs::path program = folder_ / L"quillet.exe";
  const fs::path uninstaller = folder_ / L"uninstall.exe";
  const fs::path loader = folder_ / L"WebView2Loader.dll";
  for (const auto& c : cases) {
    ASSERT_EQ(run_silently(setup_, L"/S"), 0u) << c.name;
    std::vector<fs::path> installed{program, uninstaller};
    if (fs::exists(loader)) installed.push_back(loader);
    for (const auto& file : installed) ASSERT_TRUE(set_written_at(file, kLongAgo)) << c.name;
    // As an older version would have left it.
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kUninstallKey, L"DisplayVersion", REG_SZ, L"1.0.3", sizeof L"1.0.3");

    std::optional<testing::Child> quillet;
    // The program's files go first: the loader is written (and removed) after it.
    std::optional<HeldFile> held;
    if (c.held) {
      held.emplace(installed.back() == loader ? loader : program);
      ASSERT_TRUE(held->held()) << c.name;
    } else {
      quillet.emplace(program.wstring());
      ASSERT_EQ(quillet->start_error(), "") << c.name;
      ASSERT_TRUE(testing::pump_until([&] { return testing::dialog_of(quillet->id(), L"Quillet") != nullptr; }, 60s))
          << c.name << ": Quillet did not come as far as its box; it wrote: " << quillet->output();
    }

    const auto started = std::chrono::steady_clock::now();
    // Run in place, the uninstaller's own status is seen.
    const std::optional<DWORD> status = c.uninstall ? run_silently(uninstaller, L"/S _?=" + folder_.wstring())
                                                    : run_silently(setup_, L"/S");
    const auto took = std::chrono::steady_clock::now() - started;

    if (c.held) {
      EXPECT_EQ(status, 3u) << c.name << ": the caller learns it failed";
      EXPECT_GE(took, 9s) << c.name << ": the file is waited for";
      for (const auto& file : installed) EXPECT_TRUE(long_ago(file)) << c.name << ": " << file << " untouched";
      EXPECT_EQ(registry_text(HKEY_CURRENT_USER, kUninstallKey, L"DisplayVersion"), L"1.0.3") << c.name;
      EXPECT_TRUE(fs::exists(shortcut_)) << c.name;
    } else {
      EXPECT_EQ(status, 0u) << c.name;
      // It was at its start-failure box, which the request closes as OK would.
      EXPECT_EQ(quillet->wait(5s), 101u) << c.name << ": Quillet was asked to quit";
      if (c.uninstall) {
        EXPECT_FALSE(fs::exists(program)) << c.name;
        EXPECT_FALSE(fs::exists(loader)) << c.name;
        EXPECT_FALSE(key_exists(kUninstallKey)) << c.name;
      } else {
        for (const auto& file : installed) EXPECT_FALSE(long_ago(file)) << c.name << ": " << file << " replaced";
        EXPECT_EQ(registry_text(HKEY_CURRENT_USER, kUninstallKey, L"DisplayVersion"), L"1.0.4") << c.name;
      }
    }
    quillet.reset();
    held.reset();
    if (key_exists(kUninstallKey)) {
      ASSERT_TRUE(uninstall_quietly()) << c.name;
    }
    // The uninstaller run in place cannot remove itself.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
}

}  // namespace
}  // namespace quillet::win32
