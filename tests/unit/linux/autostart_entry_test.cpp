/*
 * Tests switching the start at login on and off through real desktop entry files in a temporary
 * config folder, and finding the path of the running program. The fixture joins a
 * DesktopAutostartStore, which is told the config folder, to a startup::Autostart, which is told
 * the program's path; tests change the path or the files and then compare answers, error texts and
 * folder contents. Entries are also handed to GLib and desktop-file-validate, so the format is
 * judged by other readers than the code under test. The last two tests need no entry and cover
 * started_from and running_executable.
 */
#include "linux/autostart_entry.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "startup/autostart.hpp"

namespace quillet::xdg {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison in the caller.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates the missing parent folders too, so a test can place an entry before any config folder
// exists.
void write_file(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Every file and folder below `root` with the files' contents, to show that a failed change
// left all of it as it was.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> found;
  // The iterator throws when its root is missing, so a missing root is answered with an empty map
  // here.
  if (!fs::exists(root)) return found;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    // Folders get a marker of their own, so an entry that turns from a file into a folder, or a
    // new empty folder, changes the map. Modes are not recorded.
    found[item.path().string()] = item.is_directory() ? "<folder>" : read_file(item.path());
  }
  return found;
}

// Runs `body` on a thread without the capabilities that let root ignore file modes, so that a
// read-only folder is read-only even when the tests run as root. Capabilities belong to each
// thread; the rest of the process keeps its own.
void without_file_privileges(const std::function<void()>& body) {
  // The lowered capabilities end with this thread. The body must not throw, since an exception
  // leaving a thread's function ends the whole test program.
  std::thread worker([&] {
    // A pid of 0 means the calling thread. Version 3 of the interface splits the capabilities over
    // two 32-bit words, so the array below needs two elements.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      // Picks the word and then the bit: CAP_FOWNER is 3, so it clears bit 3 of data[0]. Only the
      // effective set matters for file checks.
      data[capability / 32].effective &= ~(1u << (capability % 32));
    }
    ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
    body();
  });
  // The lambda and the body refer to the caller's variables, so the caller must wait here before
  // it goes on.
  worker.join();
}

// Turns an answer or its error into one text, so a single comparison checks both and a mismatch
// prints the reason.
std::string shown(const Result<bool>& answer) {
  if (!answer) return answer.error();
  return *answer ? "true" : "false";
}

// Gives each test its own temporary root, with the store and the autostart logic wired to paths
// inside it.
class AutostartEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "quillet-autostart-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    // Only the path is set. The folder does not exist until a test or the store creates it, which
    // the tests for a missing folder rely on.
    config = root / "config";
    entry = config / "autostart" / "quillet.desktop";
  }
  void TearDown() override {
    std::error_code ignored;
    // A test that stopped early may leave a folder read-only, and its contents could then not be
    // removed. Either folder may be absent, so errors are ignored.
    fs::permissions(config, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::permissions(config / "autostart", fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root);
  }

  fs::path root;
  fs::path config;
  fs::path entry;
  std::string program = "/opt/Quillet/quillet";
  // Members are initialised in the order they are declared, so the store must stay above the
  // autostart object built from it. Both lambdas read the fixture's fields when called, so a test
  // can change the program's path later.
  DesktopAutostartStore store{[this] { return Result<fs::path>(config); }};
  startup::Autostart autostart{store, [this] { return Result<std::string>(program); }};
};

// What GLib makes of the entry: the program it actually starts. The program must exist (GLib
// refuses an entry whose program is missing), so each is a script that writes down its own
// path, $0, as the kernel handed it over.
Result<std::string> launched_by_glib(const fs::path& entry_file, const fs::path& record) {
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry_file.c_str());
  if (info == nullptr) return fail("GLib refused the entry");
  GPid pid = 0;
  GError* error = nullptr;
  // Captures nothing, so that it converts to the plain C callback GLib expects. The child's pid
  // travels through the user-data pointer.
  auto keep_pid = [](GDesktopAppInfo*, GPid child, gpointer out) { *static_cast<GPid*>(out) = child; };
  // Without G_SPAWN_DO_NOT_REAP_CHILD the child would not be left for the waitpid below.
  bool started = g_desktop_app_info_launch_uris_as_manager(info, nullptr, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                                           nullptr, keep_pid, &pid, &error);
  g_object_unref(info);
  if (!started) {
    std::string message = error->message;
    g_error_free(error);
    return fail("GLib could not start it: " + message);
  }
  int status = 0;
  // The script has written its record once it exits; reading earlier could find the file missing
  // or half written.
  waitpid(pid, &status, 0);
  return read_file(record);
}

void make_recording_script(const fs::path& file, const fs::path& record) {
  // The quotes around $0 keep spaces, and the '%s' format keeps percent signs and backslashes in
  // the path from being interpreted. No line feed is added, so the record equals the path exactly.
  // The record's own path stands in single quotes and so must not contain one.
  write_file(file, "#!/bin/sh\nprintf '%s' \"$0\" > '" + record.string() + "'\n");
  fs::permissions(file, fs::perms::owner_all);
}

// desktop-file-validate's verdict: empty when the file is valid, else its complaints.
std::string validation_problems(const fs::path& file) {
  const char* argv[] = {"desktop-file-validate", file.c_str(), nullptr};
  char* out = nullptr;
  char* err = nullptr;
  int status = 0;
  GError* error = nullptr;
  // GLib takes a non-const argument vector, hence the cast. A false answer means the tool could
  // not be started at all, which must not pass for a valid file.
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err,
                    &status, &error)) {
    std::string message = error->message;
    g_error_free(error);
    return "cannot run desktop-file-validate: " + message;
  }
  std::string problems = std::string(out) + err;
  g_free(out);
  g_free(err);
  // Output counts as a problem even when the tool succeeds, and a failure without output gets a
  // text, because an empty answer means valid.
  if (!g_spawn_check_wait_status(status, nullptr) && problems.empty()) problems = "failed without a message";
  return problems;
}

// Only the program itself exists: GLib must accept the entry as it is, with no file under
// another name (such as the path with `%%`) to find.
TEST_F(AutostartEntryTest, AnyPathRoundTripsAndGLibStartsExactlyIt) {
  struct Case {
    const char* name;
    std::string file_name;
  };
  // Each name holds characters that the Exec line or its quoting treats specially. An unescaped
  // %u, for example, is a field code that a launcher replaces or drops.
  const Case cases[] = {
      {"plain", "quillet"},
      {"spaces", "Quillet App"},
      {"double quote", "say \"hi\""},
      {"dollar", "$HOME quillet"},
      {"backtick", "`id` quillet"},
      {"backslash", "back\\slash \\\\ two"},
      {"percent", "100% %u %%"},
      {"non-ASCII", "文本工具 ünïcødé"},
      {"newline", "line\nbreak"},
      {"all together", "a \"b\" $c `d` \\e %f ü\ng 'h' #i"},
  };
  const fs::path record = root / "launched";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program = (root / "programs" / c.file_name).string();
    make_recording_script(program, record);
    ASSERT_EQ(shown(autostart.set_enabled(true)), "true");
    EXPECT_EQ(shown(autostart.enabled()), "true");
    EXPECT_EQ(validation_problems(entry), "") << read_file(entry);
    // Removes the previous record, so a program that never ran cannot pass on a leftover one.
    fs::remove(record);
    auto launched = launched_by_glib(entry, record);
    ASSERT_TRUE(launched) << launched.error() << "\n" << read_file(entry);
    EXPECT_EQ(*launched, program) << read_file(entry);
  }
}

TEST_F(AutostartEntryTest, MovedProgramReadsOffUntilSwitchedOnAgain) {
  ASSERT_EQ(shown(autostart.set_enabled(true)), "true");
  const std::string before = read_file(entry);
  // Simulates a move: the entry still names the old path, so it reads as off.
  program = "/home/user/Apps/quillet";
  EXPECT_EQ(shown(autostart.enabled()), "false");
  // Asking for the state must not repair or rewrite the entry.
  EXPECT_EQ(read_file(entry), before);

  ASSERT_EQ(shown(autostart.set_enabled(true)), "true");
  EXPECT_EQ(shown(autostart.enabled()), "true");
  EXPECT_NE(read_file(entry).find("Exec=\"/home/user/Apps/quillet\"\n"), std::string::npos) << read_file(entry);
}

TEST_F(AutostartEntryTest, HandWrittenEntryCountsOnlyWhenEnabledAndExactlyThisProgram) {
  struct Case {
    const char* name;
    const char* text;
    bool expected;
  };
  // On requires an Exec in the [Desktop Entry] group that is exactly the quoted path, with neither
  // Hidden=true nor X-GNOME-Autostart-enabled=false. An Exec in a later action group does not
  // disturb it, and unreadable or empty content means off, not an error.
  const Case cases[] = {
      {"same as written by the program", "[Desktop Entry]\nType=Application\nName=Q\nExec=\"/opt/Quillet/quillet\"\n",
       true},
      {"comments and other keys", "# mine\n[Desktop Entry]\nName=Q\nExec=\"/opt/Quillet/quillet\"\nHidden=false\n"
       "X-GNOME-Autostart-enabled=true\n\n[Desktop Action x]\nExec=other\n", true},
      {"unquoted", "[Desktop Entry]\nExec=/opt/Quillet/quillet\n", false},
      {"other letter case", "[Desktop Entry]\nExec=\"/opt/quillet/Quillet\"\n", false},
      {"with an argument", "[Desktop Entry]\nExec=\"/opt/Quillet/quillet\" --minimized\n", false},
      {"hidden", "[Desktop Entry]\nExec=\"/opt/Quillet/quillet\"\nHidden=true\n", false},
      {"switched off in GNOME", "[Desktop Entry]\nExec=\"/opt/Quillet/quillet\"\nX-GNOME-Autostart-enabled=false\n",
       false},
      {"no Exec", "[Desktop Entry]\nType=Application\nName=Q\n", false},
      {"Exec in another group", "[Something Else]\nExec=\"/opt/Quillet/quillet\"\n", false},
      {"not a desktop entry", "Exec=\"/opt/Quillet/quillet\"\n\x01\x02 binary", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    write_file(entry, c.text);
    EXPECT_EQ(shown(autostart.enabled()), c.expected ? "true" : "false") << c.name;
  }
}

TEST_F(AutostartEntryTest, NoFolderMeansOffAndSwitchingOffCreatesNothing) {
  EXPECT_EQ(shown(autostart.enabled()), "false");
  EXPECT_EQ(shown(autostart.set_enabled(false)), "false");
  // Neither asking nor switching off may create the config folder.
  EXPECT_FALSE(fs::exists(config));

  ASSERT_EQ(shown(autostart.set_enabled(true)), "true");
  // The folder that switching on creates is open to its owner alone, mode 0700.
  EXPECT_EQ(fs::status(config / "autostart").permissions(), fs::perms::owner_all);
  ASSERT_EQ(shown(autostart.set_enabled(false)), "false");
  EXPECT_FALSE(fs::exists(entry));
  // Switching off twice is no error, even though the entry is already gone.
  EXPECT_EQ(shown(autostart.set_enabled(false)), "false");
}

TEST_F(AutostartEntryTest, WrittenEntryIsTheWholeDesktopEntry) {
  ASSERT_EQ(shown(autostart.set_enabled(true)), "true");
  EXPECT_EQ(read_file(entry), "[Desktop Entry]\nType=Application\nName=Quillet\nExec=\"/opt/Quillet/quillet\"\n");
  // The entry must be the only item in the folder, so a temporary file left by writing would fail
  // here.
  EXPECT_EQ(std::distance(fs::directory_iterator(config / "autostart"), fs::directory_iterator()), 1);
}

TEST_F(AutostartEntryTest, RewritesAnySwitchedOffOrForeignEntry) {
  write_file(entry, "[Desktop Entry]\nExec=/usr/bin/other\nHidden=true\n");
  ASSERT_EQ(shown(autostart.set_enabled(true)), "true");
  EXPECT_EQ(shown(autostart.enabled()), "true");
  // This entry starts another program and so already counts as off, yet switching off still has to
  // delete it.
  write_file(entry, "[Desktop Entry]\nExec=/usr/bin/other\n");
  ASSERT_EQ(shown(autostart.set_enabled(false)), "false");
  EXPECT_FALSE(fs::exists(entry));
}

TEST_F(AutostartEntryTest, PathThatIsNotUtf8IsRefusedNotWrittenBroken) {
  // The byte E9 opens a three-byte sequence in UTF-8, but a slash follows it, so the path is not
  // valid UTF-8.
  program = "/opt/caf\xe9/quillet";
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // text begins with this prefix.
  EXPECT_EQ(autostart.set_enabled(true).error().rfind("无法获取程序路径: ", 0), 0u);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(autostart.enabled().error().rfind("无法获取程序路径: ", 0), 0u);
}

TEST_F(AutostartEntryTest, FailedChangeGivesItsTextAndLeavesEverythingAsItWas) {
  const std::string old_entry = "[Desktop Entry]\nExec=\"/old/quillet\"\n";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool read_only;
    bool enable;
    const char* error_prefix;
  };
  // The text depends on the step that fails: trouble with the folder gives the opening error for
  // these cases of switching on, while trouble with the entry itself names the switch that was
  // asked for.
  const Case cases[] = {
      {"config folder read-only, switching on", [&] { fs::create_directories(config); }, true, true,
       "无法打开开机启动设置: "},
      {"a file where the autostart folder belongs, switching on", [&] { write_file(config / "autostart", "mine"); },
       false, true, "无法打开开机启动设置: "},
      {"a file where the config folder belongs, switching on", [&] { write_file(config, "mine"); }, false, true,
       "无法打开开机启动设置: "},
      {"autostart folder read-only, switching on", [&] { write_file(entry, old_entry); }, true, true,
       "无法开启开机启动: "},
      {"autostart folder read-only, switching off", [&] { write_file(entry, old_entry); }, true, false,
       "无法关闭开机启动: "},
      {"a folder where the entry belongs, switching on", [&] { write_file(entry / "inside", "mine"); }, false, true,
       "无法开启开机启动: "},
      {"a folder where the entry belongs, switching off", [&] { write_file(entry / "inside", "mine"); }, false, false,
       "无法关闭开机启动: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(config);
    c.arrange();
    // Locks the innermost folder that exists: the autostart folder when there is one, else the
    // config folder, where creating the autostart folder must then fail.
    fs::path locked = fs::is_directory(config / "autostart") ? config / "autostart" : config;
    // Read and execute still allow listing and entering, so the tree can be compared, but nothing
    // can be created, renamed or deleted inside.
    if (c.read_only) fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const auto before = tree(root);

    Result<bool> result;
    if (c.read_only) {
      // Only the change itself runs without the privileges; setting up, comparing and cleaning up
      // keep them.
      without_file_privileges([&] { result = autostart.set_enabled(c.enable); });
    } else {
      result = autostart.set_enabled(c.enable);
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind(c.error_prefix, 0), 0u) << result.error();
    // The message must go on after the prefix with the cause.
    EXPECT_GT(result.error().size(), std::string_view(c.error_prefix).size()) << "no reason given";
    EXPECT_EQ(tree(root), before);
    // Unlocks the folder again, as the next round starts by deleting everything below config.
    fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);
  }
}

TEST_F(AutostartEntryTest, ReadingOnlyFailsWhenTheEntryCannotBeRead) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* expected;
  };
  // A file in place of the autostart folder means there can be no entry, which is simply off. A
  // folder in place of the entry exists but cannot be read as a file, which is an error.
  const Case cases[] = {
      {"a file where the autostart folder belongs", [&] { write_file(config / "autostart", "mine"); }, "false"},
      {"a folder where the entry belongs", [&] { write_file(entry / "inside", "mine"); }, "无法读取开机启动设置: "},
  };
  for (const Case& c : cases) {
    fs::remove_all(config);
    c.arrange();
    auto result = autostart.enabled();
    EXPECT_EQ(shown(result).rfind(c.expected, 0), 0u) << c.name << ": " << shown(result);
  }
}

// The reason from the folder lookup is passed on behind each command's own prefix. Switching off
// also reports the opening error, since it fails before it reaches an entry.
TEST_F(AutostartEntryTest, NoConfigFolderKnownFailsBothCommands) {
  DesktopAutostartStore homeless([] { return Result<fs::path>(fail("no home folder is set")); });
  startup::Autostart lost(homeless, [] { return Result<std::string>("/opt/Quillet/quillet"); });
  EXPECT_EQ(shown(lost.enabled()), "无法读取开机启动设置: no home folder is set");
  EXPECT_EQ(shown(lost.set_enabled(true)), "无法打开开机启动设置: no home folder is set");
  EXPECT_EQ(shown(lost.set_enabled(false)), "无法打开开机启动设置: no home folder is set");
}

TEST(RunningExecutable, IsThePathStartedFromAlsoAfterTheFileWasReplaced) {
  struct Case {
    const char* name;
    std::string link;
    bool gone;
    bool program_there;
    std::string expected;  // the path, or the start of the error
  };
  // Linux adds " (deleted)" to the link of a running file that was removed. The mark is cut only
  // when the file is really gone, since a program's name may end that way; a missing file without
  // the mark is an error even if a program is there.
  const Case cases[] = {
      {"running file in place", "/usr/bin/quillet", false, true, "/usr/bin/quillet"},
      {"replaced by an upgrade", "/usr/bin/quillet (deleted)", true, true, "/usr/bin/quillet"},
      {"removed, nothing in its place", "/usr/bin/quillet (deleted)", true, false,
       "the program's file was removed while it runs, and no program is at /usr/bin/quillet now"},
      {"a program really named so", "/opt/x/quillet (deleted)", false, true, "/opt/x/quillet (deleted)"},
      {"gone without the mark", "/usr/bin/quillet", true, true,
       "the program's file was removed while it runs, and no program is at /usr/bin/quillet now"},
  };
  for (const Case& c : cases) {
    // Records the paths the check is asked about: for a marked link this must be the path without
    // the mark, asked once.
    std::vector<std::string> asked;
    auto path = started_from(c.link, c.gone, [&](const std::string& candidate) {
      asked.push_back(candidate);
      return c.program_there;
    });
    EXPECT_EQ(path ? *path : path.error(), c.expected) << c.name;
    if (c.gone && c.link.ends_with(" (deleted)")) {
      EXPECT_EQ(asked, std::vector<std::string>{"/usr/bin/quillet"}) << c.name;
    }
  }
}

TEST(RunningExecutable, IsThisTestProgram) {
  auto path = running_executable();
  ASSERT_TRUE(path) << path.error();
  // Compares the files themselves rather than the path texts, following the /proc link to the
  // running program.
  EXPECT_TRUE(fs::equivalent(*path, "/proc/self/exe")) << *path;
  EXPECT_TRUE(fs::path(*path).is_absolute());
}

}  // namespace
}  // namespace quillet::xdg
