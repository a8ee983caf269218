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

namespace fs = std::filesystem;

namespace tavora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kSystemReg =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\Machine\n"
    "\n"
    "#arch=win64\n";

const std::string kUserHeader =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "#arch=win64\n";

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
    std::string tmpl = (fs::temp_directory_path() / "tavora-wine-links-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    prefix_ = tmpl;
    fs::create_directories(prefix_ / "drive_c" / "windows");
    fs::create_directories(prefix_ / "dosdevices");
    fs::create_symlink("../drive_c", prefix_ / "dosdevices" / "c:");
    std::ofstream(prefix_ / "system.reg", std::ios::binary) << kSystemReg;
    std::ofstream(prefix_ / "user.reg", std::ios::binary) << GetParam().user_reg;
    Environment::Use(prefix_);
    SetCurrentDir("C:\\");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(prefix_, ec);
  }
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
