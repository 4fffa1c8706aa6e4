#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "process_support.hpp"
#include "windows/system_paths.hpp"
#include "windows/text.hpp"

namespace quillet::win32 {
namespace {

// The probe's own path, beside this test program.
std::wstring probe_beside_tests() { return testing::own_folder() + L"executable_path_probe.exe"; }

std::wstring temp_folder() {
  std::wstring folder(MAX_PATH + 1, L'\0');
  folder.resize(::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data()));
  return folder;
}

// Runs `program` and answers what it wrote to its standard output.
std::string output_of(const std::wstring& program) {
  testing::Child child(program);
  if (!child.start_error().empty()) return child.start_error();
  child.wait(std::chrono::seconds(30));
  return child.output();
}

// Creates every folder of `path` below `base`, names that the plain calls take in full
// through the \\?\ form.
bool create_folders(const std::wstring& base, const std::wstring& relative) {
  std::wstring path = L"\\\\?\\" + base;
  for (std::size_t start = 0; start < relative.size();) {
    const std::size_t end = relative.find(L'\\', start);
    path += L'\\' + relative.substr(start, end - start);
    if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return true;
}

// Removes `program` and then its folders up to `base`, deepest first.
void remove_chain(const std::wstring& base, std::wstring program) {
  ::DeleteFileW((L"\\\\?\\" + program).c_str());
  for (std::wstring folder = program.substr(0, program.find_last_of(L'\\')); folder.size() >= base.size();
       folder = folder.substr(0, folder.find_last_of(L'\\'))) {
    ::RemoveDirectoryW((L"\\\\?\\" + folder).c_str());
  }
}

// Wine starts no program from beyond MAX_PATH (260 characters), so the path stays under it, but
// long enough for the path buffer to grow twice.
TEST(ExecutablePath, IsReportedWholeFromANonAsciiFolderAndALongPath) {
  // Chinese, accents and a character beyond the BMP.
  const std::wstring segment = L"Quillet \u6d4b\u8bd5 \u00dcn\u00efc\u00f8d\u00e9 \xD83D\xDE00 folder";
  std::wstring relative = L"quillet-path-test";
  while (relative.size() < 180) relative += L"\\" + segment;
  const std::wstring base = temp_folder() + L"quillet-path-test";
  const std::wstring root = temp_folder();
  ASSERT_TRUE(create_folders(root.substr(0, root.size() - 1), relative));
  const std::wstring program = root + relative + L"\\quillet \u7a0b\u5e8f.exe";
  ASSERT_GT(program.size(), 200u);
  ASSERT_LT(program.size(), static_cast<std::size_t>(MAX_PATH));

  ASSERT_TRUE(::CopyFileW(probe_beside_tests().c_str(), (L"\\\\?\\" + program).c_str(), FALSE)) << last_error();
  const std::string reported = output_of(program);
  remove_chain(base, program);

  EXPECT_EQ(reported, to_utf8(program).value());
}

}  // namespace
}  // namespace quillet::win32
