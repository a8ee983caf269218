// Links in a Wine prefix (made by the test, no Wine needed): they go where the prefix's own
// "Shell Folders" values say, and where Wine has written no value (or no key), to the places
// our own environment uses, never to the root of the drive. The prefix's registry stays as it was.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/Shortcuts.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/ShellLink.h"
#include "support/FakeWinePrefix.h"

namespace fs = std::filesystem;

namespace tavora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kUserHeader = test::WineHiveHeader(false);

// Wine's key with the Desktop and Startup values (the latter spelt as Wine spells it), an empty
// Programs value and no Start Menu value.
const std::string kUserRegPartial =
    kUserHeader +
    "\n"
    "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1700000000\n"
    "#time=1da0fa6b4c2e800\n"
    "\"Desktop\"=\"C:\\\\users\\\\me\\\\Desktop\"\n"
    "\"Programs\"=\"\"\n"
    "\"StartUp\"=\"C:\\\\users\\\\me\\\\Start Menu\\\\Programs\\\\StartUp\"\n";

struct PrefixCase {
  const char* label;
  std::string user_reg;
  std::string desktop, programs, start_menu, startup;  // GetShellFolder of the four kinds
};

class WinePrefixShortcuts : public ::testing::TestWithParam<PrefixCase> {
 protected:
  void SetUp() override {
    prefix_ = test::MakeFakeWinePrefix(test::WineHiveHeader(true), GetParam().user_reg);
    ASSERT_FALSE(prefix_.empty());
    Environment::Use(prefix_);
    SetCurrentDir("C:\\");
  }
  void TearDown() override { test::RemoveFakeWinePrefix(prefix_); }
  std::string UserReg() const {
    std::ifstream in(prefix_ / "user.reg", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path prefix_;
};

TEST_P(WinePrefixShortcuts, LinksGoWhereWinesShellFoldersSayElseWhereOurEnvironmentPutsThem) {
  const PrefixCase& c = GetParam();
  ASSERT_TRUE(Environment::Current().IsWinePrefix());
  EXPECT_EQ(GetShellFolder(sfDesktop), c.desktop);
  EXPECT_EQ(GetShellFolder(sfPrograms), c.programs);
  EXPECT_EQ(GetShellFolder(sfStartMenu), c.start_menu);
  EXPECT_EQ(GetShellFolder(sfStartup), c.startup);

  // None of the shell folders exists yet: each is made on first use.
  ShortcutChoices choices;
  choices.RunProgram = "C:\\Apps\\Tool\\tool.exe";
  choices.ProgramName = "Tool";
  choices.Folder = "Tools";
  choices.StartMenu = choices.Desktop = choices.QuickLaunch = true;
  choices.FolderDesktop = true;
  const ShortcutReport report = CreateShortcuts(choices);
  const std::string quick_launch =
      "C:\\windows\\Application Data\\Microsoft\\Internet Explorer\\Quick Launch\\";
  EXPECT_THAT(report.Failures, IsEmpty());
  EXPECT_THAT(report.Links,
              ElementsAre(c.start_menu + "Tool.lnk", c.desktop + "Tool.lnk", quick_launch + "Tool.lnk",
                          c.desktop + "Tools\\Tool.lnk", c.programs + "Tools\\Tool.lnk"));
  for (const std::string& link : report.Links) {
    ASSERT_TRUE(fs::is_regular_file(Environment::Current().HostPath(link))) << link;
    EXPECT_EQ(LoadShellLink(link).target, choices.RunProgram) << link;
  }
  EXPECT_EQ(UserReg(), c.user_reg);
}

INSTANTIATE_TEST_SUITE_P(
    Prefixes, WinePrefixShortcuts,
    ::testing::Values(PrefixCase{"SomeValuesWritten", kUserRegPartial, "C:\\users\\me\\Desktop\\",
                                 "C:\\windows\\Start Menu\\Programs\\", "C:\\windows\\Start Menu\\",
                                 "C:\\users\\me\\Start Menu\\Programs\\StartUp\\"},
                      PrefixCase{"NoShellFoldersKey", kUserHeader, "C:\\windows\\Desktop\\",
                                 "C:\\windows\\Start Menu\\Programs\\", "C:\\windows\\Start Menu\\",
                                 "C:\\windows\\Start Menu\\Programs\\StartUp\\"}),
    [](const ::testing::TestParamInfo<PrefixCase>& row) { return row.param.label; });

}  // namespace
}  // namespace tavora
