#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/Files.h"
#include "platform/Process.h"
#include "support/TempRoot.h"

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

class HostLauncherTest : public test::TempRootTest {};

TEST_F(HostLauncherTest, RunsHostProgramsInTheCurrentFolderAndWaits) {
  ForceDirectories("C:\\Work");
  ASSERT_TRUE(SetCurrentDir("C:\\Work"));
  WriteFile("C:\\Work\\tool.exe", "#!/bin/sh\necho \"$1|$2\" > out.txt\nexit 3\n");
  HostProcessLauncher launcher;
  EXPECT_EQ(launcher.RunAndWait("tool \"two words\" second", 1), 3);
  EXPECT_EQ(ReadFile("C:\\Work\\out.txt"), "two words|second\n");
  EXPECT_EQ(launcher.RunAndWait("C:\\Work\\TOOL.EXE", 1), 3);
}

TEST_F(HostLauncherTest, FailsToStartWhatTheHostCannotRun) {
  WriteFile("C:\\notes.txt", "text");
  HostProcessLauncher launcher;
  EXPECT_EQ(launcher.RunAndWait("C:\\missing.exe", 1), -1);
  EXPECT_EQ(launcher.RunAndWait("C:\\notes.txt", 1), -1);
  EXPECT_EQ(launcher.RunAndWait("", 1), -1);
}

TEST_F(HostLauncherTest, RestartIsRefusedUnlessACommandIsConfigured) {
  HostProcessLauncher launcher;
  ::unsetenv("TAVORA_REBOOT_COMMAND");
  EXPECT_FALSE(launcher.RequestRestart());
  std::string marker = (Root() / "rebooted").string();
  ::setenv("TAVORA_REBOOT_COMMAND", ("touch '" + marker + "'").c_str(), 1);
  EXPECT_TRUE(launcher.RequestRestart());
  ::unsetenv("TAVORA_REBOOT_COMMAND");
  EXPECT_TRUE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace tavora
