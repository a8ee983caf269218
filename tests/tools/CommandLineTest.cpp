// tavora's command line as a new user meets it: where the global options go, a mistyped
// command, each command's help, and a path that names no medium.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempRoot.h"
#include "support/ToolRunner.h"

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

namespace tavora::test {
namespace {

class CommandLineTest : public TempRootTest {};

// --root before the command or after its name: the same root either way.
TEST_F(CommandLineTest, GlobalOptionsGoBeforeOrAfterTheCommand) {
  const fs::path root = Root() / "chosen";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--root", root.string(), "env", "--create"},
        std::vector<std::string>{"env", "--root", root.string(), "--json"},
        std::vector<std::string>{"path", "--root", root.string(), "C:\\x"},
        std::vector<std::string>{"ini", "set", "--root", root.string(), "C:\\a.ini", "S", "K", "V"}}) {
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.exit_code, 0) << args[0] << ": " << r.err;
    if (args[0] != "ini") {
      EXPECT_THAT(r.out + r.err, HasSubstr(root.string())) << args[0];
    }
  }
  EXPECT_TRUE(fs::exists(root / "drive_c" / "a.ini"));
  // reg takes its verb's words as they come, and the root among them.
  const ToolResult reg =
      RunTool({"reg", "add", "HKLM\\Software\\Maker", "--root", root.string(), "/v", "V", "/d", "1", "/f"});
  EXPECT_EQ(reg.exit_code, 0) << reg.err;
  EXPECT_THAT(ReadHostFile(root / "registry" / "HKEY_LOCAL_MACHINE.reg"), HasSubstr("Maker"));
}

TEST_F(CommandLineTest, AnUnknownCommandNamesItselfAndTheNearest) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"instal", "dist"}, "tavora: 'instal' is not a command; did you mean 'install'?\n"},
      {{"--root", "/tmp/x", "unistall", "T"},
       "tavora: 'unistall' is not a command; did you mean 'uninstall'?\n"},
      {{"lsit"}, "tavora: 'lsit' is not a command; did you mean 'list'?\n"},
      {{"frobnicate"}, "tavora: 'frobnicate' is not a command; 'tavora --help' lists the commands\n"},
  };
  for (const Case& c : cases) {
    const ToolResult r = RunTool(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.args[0];
    EXPECT_EQ(r.err, c.message);
  }
}

// Each command's help ends with its own exit codes, and none ends with a bare usage line.
TEST_F(CommandLineTest, EachHelpEndsWithThatCommandsExitCodes) {
  struct Case {
    std::vector<std::string> args;
    const char* codes;
  } cases[] = {
      {{"install", "--help"}, "2 usage error or licence not accepted; 3 done with problems (listed)."},
      {{"uninstall", "--help"},
       "3 done with problems (listed: files skipped or kept, what could not be removed)."},
      {{"reg", "--help"}, "Exit codes: 0 done; 1 failed; 2 usage error."},
      {{"list", "--help"}, "Exit codes: 0 done; 1 failed; 2 usage error."},
      {{"archive", "create", "--help"}, "Exit codes: 0 done; 1 failed; 2 usage error."},
  };
  for (const Case& c : cases) {
    const ToolResult r = RunTool(c.args);
    EXPECT_EQ(r.exit_code, 0) << c.args[0];
    EXPECT_THAT(r.out, EndsWith(std::string(c.codes) + "\n")) << c.args[0] << " " << c.args[1];
  }
  EXPECT_THAT(RunTool({"uninstall", "--help"}).out, Not(HasSubstr("licence")));
  EXPECT_THAT(RunTool({"uninstall", "--help"}).out, Not(HasSubstr("--keep-partial")));
}

// A path that is no medium gets one message from every command that reads one, with exit 1, and
// no root is made for it; the commands that only read a medium never make or mention a root.
TEST_F(CommandLineTest, NoMediumGetsOneMessageAndNoRoot) {
  const fs::path root = Root() / "never";
  const fs::path empty = Root() / "empty";
  fs::create_directories(empty);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", empty.string()}, std::vector<std::string>{"test", empty.string()},
        std::vector<std::string>{"license", empty.string()},
        std::vector<std::string>{"extract", empty.string(), (Root() / "out").string()},
        std::vector<std::string>{"install", empty.string(), "--accept-license"}}) {
    std::vector<std::string> all = {"--root", root.string()};
    all.insert(all.end(), args.begin(), args.end());
    const ToolResult r = RunTool(all);
    EXPECT_EQ(r.exit_code, 1) << args[0];
    EXPECT_EQ(r.err,
              "tavora: Not a distribution medium: " + empty.string() + " (no disk.001 or image there)\n")
        << args[0];
    EXPECT_FALSE(fs::exists(root)) << args[0];
  }
  const ToolResult missing = RunTool({"--root", root.string(), "test", (Root() / "nowhere").string()});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_THAT(missing.err, HasSubstr("Not a distribution medium: "));
  EXPECT_FALSE(fs::exists(root));
}

}  // namespace
}  // namespace tavora::test
