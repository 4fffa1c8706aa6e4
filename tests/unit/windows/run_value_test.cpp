/*
 * Checks Autostart and RunKeyStore together against the real per-user registry. A test either
 * switches through Autostart and reads the raw value back with plain registry calls, or writes raw
 * bytes first and asks Autostart what it makes of them. Two places decide the answer, the Run
 * value and the mark under StartupApproved. Both outlive the process, so the fixture wipes them
 * before and after a test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "registry_support.hpp"
#include "startup/autostart.hpp"
#include "windows/run_key_store.hpp"
#include "windows/system_paths.hpp"
#include "windows/text.hpp"

namespace quillet::win32 {
namespace {

using testing::bytes_of;
using testing::RawValue;
using testing::read_run_value;
using testing::write_run_value;

// Starts from the same running_executable() that the fixture hands to Autostart, so both sides
// name the test program itself: C:\t\a.exe becomes "C:\t\a.exe", quotation marks included.
std::wstring quoted_executable() {
  auto path = running_executable();
  auto wide = to_utf16("\"" + path.value() + "\"");
  return wide.value();
}

// Where Task Manager and Settings mark a Run value as switched off.
constexpr wchar_t kApprovedKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// Only the first byte varies, and it alone decides in these tests: 3 and 7 read as off, 2 and 6 as
// on. The other eleven are fixed filler.
bool write_mark(BYTE first) {
  const BYTE mark[12] = {first, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01};
  return ::RegSetKeyValueW(HKEY_CURRENT_USER, kApprovedKey, L"Quillet", REG_BINARY, mark, sizeof mark) == ERROR_SUCCESS;
}

// With no buffer and no size asked for, the call only tells whether the value exists, whatever its
// type.
bool has_mark() {
  return ::RegGetValueW(HKEY_CURRENT_USER, kApprovedKey, L"Quillet", RRF_RT_ANY, nullptr, nullptr, nullptr) ==
         ERROR_SUCCESS;
}

class RunValue : public ::testing::Test {
 protected:
  void SetUp() override { clean(); }
  void TearDown() override { clean(); }
  // Results are ignored because a missing value is the usual case here.
  static void clean() {
    testing::delete_run_value();
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kApprovedKey, L"Quillet");
  }

  // Must stay above autostart_, which is built from it.
  RunKeyStore store_;
  startup::Autostart autostart_{store_, running_executable};
};

TEST_F(RunValue, RoundTripHoldsTheQuotedExecutablePathAsRegSz) {
  EXPECT_EQ(autostart_.enabled(), false);

  EXPECT_EQ(autostart_.set_enabled(true), true);
  // Exactly the quoted path, as UTF-16 with its terminating NUL counted in the size.
  EXPECT_EQ(read_run_value(), (RawValue{REG_SZ, bytes_of(quoted_executable())}));
  EXPECT_EQ(autostart_.enabled(), true);

  // The result is the state after the switch, not a success flag: false means "now off", and a
  // failure would come back as an error.
  EXPECT_EQ(autostart_.set_enabled(false), false);
  EXPECT_EQ(read_run_value(), std::nullopt);
  EXPECT_EQ(autostart_.enabled(), false);
  EXPECT_EQ(autostart_.set_enabled(false), false) << "switching off twice is no error";
}

TEST_F(RunValue, ReadsOnOnlyForTheExactCommandInATextType) {
  const std::wstring exact = quoted_executable();
  std::wstring upper = exact;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(::towupper(c));
  const DWORD number = 1;
  struct Case {
    const char* name;
    RawValue value;
    bool reads_on;
  };
  // The raw bytes matter here. bytes_of adds one NUL, so the REG_MULTI_SZ case supplies another to
  // get the two that end such a list. The lone surrogate 0xD800 has no UTF-8 form, and the entry
  // then reads as off rather than as an error.
  for (const Case& c : {
           Case{"REG_SZ, exact", {REG_SZ, bytes_of(exact)}, true},
           Case{"REG_SZ without its NUL", {REG_SZ, bytes_of(exact, false)}, true},
           Case{"REG_EXPAND_SZ taken literally", {REG_EXPAND_SZ, bytes_of(exact)}, true},
           Case{"REG_MULTI_SZ with one string", {REG_MULTI_SZ, bytes_of(exact + L'\0')}, true},
           Case{"without the quotation marks", {REG_SZ, bytes_of(exact.substr(1, exact.size() - 2))}, false},
           Case{"other letter case", {REG_SZ, bytes_of(upper)}, false},
           Case{"with an argument", {REG_SZ, bytes_of(exact + L" --hidden")}, false},
           Case{"another program (moved executable)", {REG_SZ, bytes_of(L"\"C:\\Old\\quillet.exe\"")}, false},
           Case{"REG_DWORD", {REG_DWORD, std::string(reinterpret_cast<const char*>(&number), sizeof number)}, false},
           Case{"REG_SZ that is not UTF-16", {REG_SZ, bytes_of(L"\"\xD800\"")}, false},
       }) {
    // Stops on failure, or enabled() would be judging the value of the case before.
    ASSERT_TRUE(write_run_value(c.value)) << c.name;
    EXPECT_EQ(autostart_.enabled(), c.reads_on) << c.name;
  }
}

TEST_F(RunValue, SwitchingOnReplacesAValueOfAnyTypeAndSwitchingOffDeletesIt) {
  const DWORD number = 7;
  for (const RawValue& before : {RawValue{REG_DWORD, std::string(reinterpret_cast<const char*>(&number), 4)},
                                 RawValue{REG_SZ, bytes_of(L"\"C:\\Old\\quillet.exe\"")}}) {
    ASSERT_TRUE(write_run_value(before));
    EXPECT_EQ(autostart_.set_enabled(true), true);
    EXPECT_EQ(read_run_value(), (RawValue{REG_SZ, bytes_of(quoted_executable())}));

    // Written again because switching on has just replaced it; switching off must also delete a
    // value that Autostart did not write.
    ASSERT_TRUE(write_run_value(before));
    EXPECT_EQ(autostart_.set_enabled(false), false);
    EXPECT_EQ(read_run_value(), std::nullopt);
  }
}

// As a missing autostart folder on Linux: a profile without a Run key has no entry.
TEST_F(RunValue, AMissingRunKeyReadsOffAndIsCreatedBySwitchingOn) {
  testing::delete_run_key();
  EXPECT_EQ(autostart_.enabled(), false);
  EXPECT_EQ(autostart_.set_enabled(false), false);

  EXPECT_EQ(autostart_.set_enabled(true), true);
  EXPECT_EQ(autostart_.enabled(), true);
}

TEST_F(RunValue, AnEntryWindowsSwitchedOffReadsOffAndSwitchingOnClearsTheMark) {
  struct Case {
    const char* name;
    BYTE mark;
    bool reads_on;
  };
  for (const Case& c : {Case{"switched off in Task Manager", 3, false},
                        Case{"switched off (other form)", 7, false}, Case{"switched on again", 2, true},
                        Case{"switched on (other form)", 6, true}}) {
    // Puts the right Run value in place first, so that an "off" reading can come only from the
    // mark.
    ASSERT_EQ(autostart_.set_enabled(true), true) << c.name;
    ASSERT_TRUE(write_mark(c.mark)) << c.name;
    EXPECT_EQ(autostart_.enabled(), c.reads_on) << c.name;
  }

  // The loop ended on mark 6, which reads as on, so an "off" mark is needed again before clearing
  // it proves anything.
  ASSERT_TRUE(write_mark(3));
  EXPECT_EQ(autostart_.set_enabled(true), true);
  EXPECT_FALSE(has_mark()) << "switching on clears the mark, so Windows starts it again";
  EXPECT_EQ(autostart_.enabled(), true);
}

TEST_F(RunValue, AnExecutablePathThatCannotBeFoundFailsWithItsText) {
  startup::Autostart lost(store_, [] { return Result<std::string>(fail("the module has no file")); });
  EXPECT_EQ(lost.enabled(), Result<bool>(fail("无法获取程序路径: the module has no file")));
  EXPECT_EQ(lost.set_enabled(true), Result<bool>(fail("无法获取程序路径: the module has no file")));
  // Switching on failed before it wrote anything: SetUp left no value and there is still none.
  EXPECT_EQ(read_run_value(), std::nullopt);
}

}  // namespace
}  // namespace quillet::win32
