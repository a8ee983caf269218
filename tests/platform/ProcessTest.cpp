/*
 * Tests how a Windows command line is split into arguments and into program-name candidates, then
 * how HostProcessLauncher uses them. It runs host scripts stored at C: paths and waits for their
 * exit codes, returns -1 for anything it cannot start, and starts programs through the shell.
 * Restart requests from the launcher and from TWinReboot go through the command in
 * TAVORA_REBOOT_COMMAND.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/WinReboot.h"
#include "support/TempRoot.h"
#include "support/ToolRunner.h"

namespace tavora {
namespace {

TEST(CommandLine, SplitsAsWindowsPrograms) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"setup.exe My Tool", {"setup.exe", "My", "Tool"}},
      {"setup.exe \"My Tool\"", {"setup.exe", "My Tool"}},
      {"  a\t b  ", {"a", "b"}},
      {"\"C:\\Program Files\\x.exe\" -v", {"C:\\Program Files\\x.exe", "-v"}},
      {"a\\\\\\\"b", {"a\\\"b"}},    // 3 backslashes + quote: one backslash and a literal quote
      {"a\\\\\"b c\"", {"a\\b c"}},  // 2 backslashes + quote: one backslash, quote opens a group
      {"C:\\dir\\ x", {"C:\\dir\\", "x"}},
      {"\"\"", {""}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

// An unquoted program name with blanks: each longer name in turn, as CreateProcess tries them.
TEST(CommandLine, ProgramNamesAreTriedAsCreateProcessTriesThem) {
  // Each candidate pairs a program name with the rest of the line. An unquoted line gives one
  // candidate per run of blanks plus the whole line, and leading blanks are skipped; for "a  b"
  // the arguments keep the second blank. A quoted name gives a single candidate.
  struct Case {
    const char* line;
    std::vector<std::pair<std::string, std::string>> candidates;
  } cases[] = {
      {"C:\\Program Files\\My App\\run.exe arg",
       {{"C:\\Program", "Files\\My App\\run.exe arg"},
        {"C:\\Program Files\\My", "App\\run.exe arg"},
        {"C:\\Program Files\\My App\\run.exe", "arg"},
        {"C:\\Program Files\\My App\\run.exe arg", ""}}},
      {"\"C:\\Program Files\\x.exe\" -v \"a b\"", {{"C:\\Program Files\\x.exe", " -v \"a b\""}}},
      {"  tool.exe", {{"tool.exe", ""}}},
      {"a  b", {{"a", " b"}, {"a  b", ""}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> got;
    // The candidates are copied into plain pairs so the whole list can be compared at once.
    for (const ProgramCandidate& candidate : ProgramCandidates(c.line))
      got.emplace_back(candidate.Program, candidate.Arguments);
    EXPECT_EQ(got, c.candidates) << c.line;
  }
}

// C: paths lie under Root()/drive_c, and the file helpers go through that mapping.
class HostLauncherTest : public test::TempRootTest {};

// The first name that exists runs, with the rest of the line as its arguments.
TEST_F(HostLauncherTest, RunsTheFirstProgramNameWithBlanksThatExists) {
  // At first only the full name exists, so the shorter candidates C:\Program and C:\Program
  // Files\My find nothing and run.exe gets "first".
  ForceDirectories("C:\\Program Files\\My App");
  const std::string out = (Root() / "out.txt").string();
  WriteFile("C:\\Program Files\\My App\\run.exe", "#!/bin/sh\nprintf 'long %s\\n' \"$1\" > '" + out + "'\n");
  HostProcessLauncher launcher;
  EXPECT_EQ(launcher.RunAndWait("C:\\Program Files\\My App\\run.exe first", 1), 0);
  EXPECT_EQ(test::ReadHostFile(out), "long first\n");
  // A shorter name that exists wins, as on Windows.
  WriteFile("C:\\Program Files\\My.exe", "#!/bin/sh\nprintf 'short %s\\n' \"$1\" > '" + out + "'\n");
  // The candidate C:\Program Files\My now finds My.exe, so it runs with the arguments "App\run.exe
  // first" and $1 is App\run.exe.
  EXPECT_EQ(launcher.RunAndWait("C:\\Program Files\\My App\\run.exe first", 1), 0);
  EXPECT_EQ(test::ReadHostFile(out), "short App\\run.exe\n");
}

TEST_F(HostLauncherTest, RunsHostProgramsInTheCurrentFolderAndWaits) {
  ForceDirectories("C:\\Work");
  ASSERT_TRUE(SetCurrentDir("C:\\Work"));
  WriteFile("C:\\Work\\tool.exe", "#!/bin/sh\necho \"$1|$2\" > out.txt\nexit 3\n");
  HostProcessLauncher launcher;
  // "tool" has neither folder nor extension and is found in the current folder. The quoted group
  // stays one argument, and exit code 3 comes back unchanged.
  EXPECT_EQ(launcher.RunAndWait("tool \"two words\" second", 1), 3);
  EXPECT_EQ(ReadFile("C:\\Work\\out.txt"), "two words|second\n");
  // An upper-case full path reaches the same file.
  EXPECT_EQ(launcher.RunAndWait("C:\\Work\\TOOL.EXE", 1), 3);
}

TEST_F(HostLauncherTest, FailsToStartWhatTheHostCannotRun) {
  WriteFile("C:\\notes.txt", "text");
  HostProcessLauncher launcher;
  // Each of these gives -1: a missing program, a plain text file and an empty line.
  EXPECT_EQ(launcher.RunAndWait("C:\\missing.exe", 1), -1);
  EXPECT_EQ(launcher.RunAndWait("C:\\notes.txt", 1), -1);
  EXPECT_EQ(launcher.RunAndWait("", 1), -1);
}

TEST_F(HostLauncherTest, RestartIsRefusedUnlessACommandIsConfigured) {
  HostProcessLauncher launcher;
  ::unsetenv("TAVORA_REBOOT_COMMAND");
  // Without the variable the request is refused. With it set, the command runs, which the marker
  // file proves.
  EXPECT_FALSE(launcher.RequestRestart());
  std::string marker = (Root() / "rebooted").string();
  ::setenv("TAVORA_REBOOT_COMMAND", ("touch '" + marker + "'").c_str(), 1);
  EXPECT_TRUE(launcher.RequestRestart());
  ::unsetenv("TAVORA_REBOOT_COMMAND");
  EXPECT_TRUE(std::filesystem::exists(marker));
}

}  // namespace
// Waits up to five seconds for a file that a program started without waiting writes.
std::string AwaitFile(const std::filesystem::path& path) {
  // Polls every 10 ms, up to 500 times, then waits 50 ms more. A file that never appears reads as
  // empty text.
  for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text;
}

TEST_F(HostLauncherTest, OpenWithShellStartsAHostProgramFromItsFolderWithTheParameters) {
  ForceDirectories("C:\\Apps\\Tool");
  ForceDirectories("C:\\Elsewhere");
  ASSERT_TRUE(SetCurrentDir("C:\\Elsewhere"));
  // Writes where it runs and what it was given into its working folder.
  WriteFile("C:\\Apps\\Tool\\tool.exe",
            "#!/bin/sh\n{ pwd; echo \"$1|$2\"; } > started.tmp\nmv started.tmp started.txt\n");
  HostProcessLauncher launcher;
  // The current folder is C:\Elsewhere, yet the program must start in C:\Apps\Tool with both
  // parameters split as on a command line.
  launcher.OpenWithShell("tool.exe", "\"two words\" second", "C:\\Apps\\Tool", 5);
  // The script writes to started.tmp and renames it only when done, so a half-written started.txt
  // is never read.
  const std::string out = AwaitFile(Host("C:\\Apps\\Tool\\started.txt"));
  EXPECT_EQ(out, Host("C:\\Apps\\Tool").string() + "\ntwo words|second\n");
  EXPECT_FALSE(FileExists("C:\\Elsewhere\\started.txt"));
}

TEST_F(HostLauncherTest, OpenWithShellDoesNotRunAWindowsProgramOrADocumentItself) {
  ForceDirectories("C:\\Apps");
  WriteFile("C:\\Apps\\win.exe", "MZ\x90\n");
  WriteFile("C:\\Apps\\script.txt", "#!/bin/sh\ntouch ran\n");
  ::chmod(Host("C:\\Apps\\script.txt").c_str(), 0755);
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  HostProcessLauncher launcher;
  // Both calls run with DISPLAY and WAYLAND_DISPLAY cleared. Neither the MZ program nor the
  // executable script.txt may be run by the launcher itself.
  launcher.OpenWithShell("win.exe", "", "C:\\Apps", 5);
  launcher.OpenWithShell("script.txt", "", "C:\\Apps", 5);
  if (display) ::setenv("DISPLAY", saved.c_str(), 1);
  // Gives a script that was started by mistake time to create "ran".
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(FileExists("C:\\Apps\\ran"));
}

TEST_F(HostLauncherTest, WinRebootAsksThroughTheConfiguredCommandWithItsFlags) {
  TWinReboot reboot;
  // Privilege changes always fail here.
  EXPECT_FALSE(reboot.SetPrivilegeState("SeShutdownPrivilege", true));  // no process tokens here
  ::unsetenv("TAVORA_REBOOT_COMMAND");
  EXPECT_FALSE(reboot.ExitWindowsWithFlags(kEwxReboot));
  const std::string marker = (Root() / "exit-flags").string();
  ::setenv("TAVORA_REBOOT_COMMAND", ("echo $TAVORA_EXIT_FLAGS > '" + marker + "'").c_str(), 1);
  // The flags reach the command through TAVORA_EXIT_FLAGS. A command that exits with 1 makes the
  // call return false.
  EXPECT_TRUE(reboot.ExitWindowsWithFlags(kEwxReboot));
  ::setenv("TAVORA_REBOOT_COMMAND", "exit 1", 1);
  EXPECT_FALSE(reboot.ExitWindowsWithFlags(kEwxReboot));  // refused: the program just closes
  ::unsetenv("TAVORA_REBOOT_COMMAND");
  // The marker holds kEwxReboot as the first command saw it; AwaitFile allows for the file to
  // appear late.
  EXPECT_EQ(AwaitFile(marker), "2\n");
}

}  // namespace tavora
