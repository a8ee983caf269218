/*
 * Runs the tool's config command, as a separate process, against folders built inside the test's
 * temporary root, and checks both its text report and its --json output. Each test first writes
 * registry values, install.cfg and finstall.cfg with the platform's Windows-path calls. It then
 * points the tool at the same root, so the tool must find those files and values there. The checks
 * cover how the destination is resolved, how the finstall.cfg lines and INIREG entries turn into
 * targets, and which lines are warned about or refused. Text reports go to standard output and
 * warnings to standard error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "support/TempRoot.h"
#include "support/ToolRunner.h"

namespace tavora {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

class ConfigCommandTest : public test::TempRootTest {
 protected:
  // Puts --root before "config" so that every run reads the same temporary root the test has just
  // filled; the caller's words follow the command name.
  test::ToolResult Config(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--root", Root().string(), "config"};
    all.insert(all.end(), args.begin(), args.end());
    return test::RunTool(all);
  }
};

// The braces end reg's life before the tool is started, so the tool reads the Dir value from the
// hive rather than from an object still open in the test.
TEST_F(ConfigCommandTest, JsonDescribesEveryPartOfTheConfiguration) {
  {
    TRegistry reg(Hive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("Software\\Maker", true));
    reg.WriteString("Dir", "C:\\Tools\\Orrery");
  }
  ForceDirectories("C:\\Dist");
  WriteFile("C:\\Dist\\install.cfg",
            "[Setup Screen]\n"
            "Text Line 1=Orrery\n"
            "Text Line 1 Font Style=fsBold,fsStrikeOut,\n"
            "Image Border Color=0x80000005\n"
            "Launch Application=<InstallDir>\\bin\\orrery.exe\n"
            "ReBoot Option=1\n"
            "Main Directory=HKEY_LOCAL_MACHINE,Software\\Maker,Dir,Orrery\n"
            "[INI\\Registry]\n"
            "Count=3\n"
            "INIREG 0=ORRERY.INI,Settings,Path,C:\\Orrery\n"
            "INIREG 2=HKEY_CURRENT_USER\\Software\\Vellmark,Prefs,Theme,Night\n"
            "[Launch Applications]\n"
            "C:\\BUILD\\first.exe=\n"
            "[Desktop]\n"
            "Orrery,<InstallDir>\\orrery.exe,X,x,X,six,Sky\\Tools,extra=\n"
            "[Autoexec.bat]\n"
            "SET ORRERY=1\n");
  // Three finstall.cfg lines, the middle one empty: they become files[0] bin\orrery.exe under the
  // destination, files[1] with a null target, and files[2] the folder C:\Saves\, whose trailing
  // tab leaves no file name.
  WriteFile("C:\\Dist\\finstall.cfg", "Installation Directory\tbin\torrery.exe\n\nRoot\tSaves\t\n");

  auto r = Config({"C:\\Dist", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  json c = json::parse(r.out);
  EXPECT_EQ(c["folder"], "C:\\Dist\\");
  EXPECT_TRUE(c["install_cfg"]);
  EXPECT_EQ(c["screen"]["title_lines"][0]["caption"], "Orrery");
  EXPECT_EQ(c["screen"]["title_lines"][0]["font"]["style"], json({"bold", "strike-out"}));
  EXPECT_EQ(c["screen"]["title_lines"][1]["font"]["name"], "Times New Roman");
  EXPECT_EQ(c["screen"]["image_border_color"], "0x80000005 (clWindow)");
  // The colour is shown both as the stored number and as #RRGGBB: 0x00FF0000 has its low byte
  // first, which reads as #0000FF.
  EXPECT_EQ(c["screen"]["from_color"], "0x00FF0000 (#0000FF)");

  // Main Directory names HKLM, Software\Maker and value Dir. The value C:\Tools\Orrery read from
  // the registry wins and gains a trailing backslash, and the fourth field, Orrery, only builds
  // the Program Files fallback.
  EXPECT_EQ(c["destination"]["folder"], "C:\\Tools\\Orrery\\");
  EXPECT_EQ(c["destination"]["source"], "registry");
  EXPECT_EQ(c["destination"]["registry"]["root"], "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(c["destination"]["registry"]["key"], "\\Software\\Maker");
  EXPECT_EQ(c["destination"]["registry"]["fallback"], "C:\\Program Files\\Orrery");

  const json& finished = c["finished_page"];
  // ReBoot Option=1 shows the reboot choice without selecting it, while Launch Application is
  // selected and its <InstallDir> is replaced by the resolved destination.
  EXPECT_TRUE(finished["reboot"]["visible"]);
  EXPECT_FALSE(finished["reboot"]["selected"]);
  EXPECT_TRUE(finished["launch_program"]["selected"]);
  EXPECT_EQ(finished["launch_program"]["program"], "C:\\Tools\\Orrery\\bin\\orrery.exe");

  ASSERT_EQ(c["files"].size(), 3u);
  EXPECT_EQ(c["files"][0]["target"], "C:\\Tools\\Orrery\\bin\\orrery.exe");
  EXPECT_TRUE(c["files"][1]["target"].is_null());
  EXPECT_EQ(c["files"][2]["target"], "C:\\Saves\\");
  EXPECT_TRUE(c["files"][2]["directory"]);

  ASSERT_EQ(c["shortcuts"].size(), 1u);
  const json& s = c["shortcuts"][0];
  // The Desktop line's fields are name, program, then three flags X, x, X, then "six" and the
  // folder Sky\Tools; the trailing "extra" field is not checked here.
  EXPECT_EQ(s["program_expanded"], "C:\\Tools\\Orrery\\orrery.exe");
  EXPECT_TRUE(s["start_menu"]);
  EXPECT_FALSE(s["desktop"]);  // only a capital X preselects
  EXPECT_TRUE(s["quick_launch"]);
  EXPECT_EQ(s["field6"], "six");
  EXPECT_EQ(s["folder"], "Sky\\Tools");

  ASSERT_EQ(c["ini_registry"].size(), 3u);
  EXPECT_EQ(c["ini_registry"][0]["kind"], "ini");
  // A bare INI file name with no folder is placed in the Windows folder, C:\WINDOWS.
  EXPECT_EQ(c["ini_registry"][0]["file"], "C:\\WINDOWS\\ORRERY.INI");
  EXPECT_EQ(c["ini_registry"][1]["kind"], "registry");  // the missing INIREG 1 is an empty entry
  EXPECT_EQ(c["ini_registry"][1]["root"], "HKEY_CURRENT_USER");
  EXPECT_THAT(c["ini_registry"][1]["refused"].get<std::string>(), HasSubstr("belongs to the system"));
  EXPECT_FALSE(c["ini_registry"][0].contains("refused"));
  EXPECT_EQ(c["ini_registry"][2]["key"], "Software\\Vellmark\\Prefs");
  EXPECT_EQ(c["ini_registry"][2]["value_name"], "Theme");
  // Only the name part of C:\BUILD\first.exe is reported.
  EXPECT_EQ(c["launch_programs"], json({"first.exe"}));
  // "SET ORRERY=1" is read as an ini key and its value, so only the key "SET ORRERY" is listed.
  EXPECT_EQ(c["autoexec_lines"], json({"SET ORRERY"}));
}

// With Under Program Files=0 the plain Main Directory Tool becomes C:\Tool. The line "readme.txt"
// has no tab and so no folder token: its target stays as written, it is flagged, and installed_to
// shows where it would land.
TEST_F(ConfigCommandTest, ALineWithoutFolderTokensIsMarkedAsGoingIntoTheInstallationFolder) {
  ForceDirectories("C:\\Dist");
  WriteFile("C:\\Dist\\install.cfg", "[Setup Screen]\nMain Directory=Tool\nUnder Program Files=0\n");
  WriteFile("C:\\Dist\\finstall.cfg", "readme.txt\nInstallation Directory\ttool.exe\n");
  auto r = Config({"C:\\Dist", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  json c = json::parse(r.out);
  EXPECT_EQ(c["files"][0]["target"], "readme.txt");
  EXPECT_TRUE(c["files"][0]["no_folder"]);
  EXPECT_EQ(c["files"][0]["installed_to"], "C:\\Tool\\readme.txt");
  EXPECT_FALSE(c["files"][1].contains("no_folder"));
  r = Config({"C:\\Dist"});
  EXPECT_THAT(r.out, HasSubstr("-> C:\\Tool\\readme.txt  [no folder token: into the installation folder]"));
}

// A folder with neither configuration file still gets a full report of defaults, here the
// destination Tavora under Program Files.
TEST_F(ConfigCommandTest, EmptyFolderShowsTheDefaults) {
  ForceDirectories("C:\\Empty");
  auto r = Config({"C:\\Empty"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("install.cfg:  missing, every value is its default"));
  EXPECT_THAT(r.out, HasSubstr("C:\\Program Files\\Tavora\\  (plain: \"Tavora\" under Program Files)"));
  EXPECT_THAT(r.out, HasSubstr("Return to Windows:   shown, selected"));
}

// Reads the sample distribution from the source tree, given as the Windows path that maps to it,
// and is skipped in trees without it.
TEST_F(ConfigCommandTest, SampleDistribution) {
  const std::filesystem::path sample = std::filesystem::path(TAVORA_SOURCE_DIR) / "examples" / "sample";
  if (!std::filesystem::exists(sample / "install.cfg")) GTEST_SKIP() << "no sample distribution in this tree";
  auto r = Config({Environment::Current().WinPathOfHost(sample)});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Text Line 1: \"Orrery Star Atlas 2.1\""));
  EXPECT_THAT(r.out, HasSubstr("C:\\Program Files\\Orrery\\  (plain"));
  EXPECT_THAT(r.out, HasSubstr("-> C:\\WINDOWS\\System\\orrhelp.dll"));
  EXPECT_THAT(r.out, HasSubstr("-> C:\\Program Files\\Orrery\\Saves\\  [directory]"));
  EXPECT_THAT(r.out, HasSubstr("registry HKEY_LOCAL_MACHINE\\Software\\Vellmark\\Orrery\\Settings"));
  EXPECT_THAT(r.out, HasSubstr("Launch Program:      shown, selected: <InstallDir>\\orrery.exe -> "
                               "C:\\Program Files\\Orrery\\orrery.exe"));
}

// finstall.cfg lines that setup reads without complaint but not as meant get a warning with
// their line number: spaces where a tab belongs, no known folder token.
TEST_F(ConfigCommandTest, FinstallLinesAreLinted) {
  ForceDirectories("C:\\Pkg");
  WriteFile("C:\\Pkg\\finstall.cfg",
            "Installation Directory\tgood.exe\r\n"
            "Installation Directory    spaced.exe\r\n"
            "\r\n"
            "installation directory\tcase.exe\r\n"
            "Windows,System,comma.dll\r\n");
  auto r = Config({"C:\\Pkg"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("warning: finstall.cfg line 2: a run of spaces where a tab was likely meant"));
  EXPECT_THAT(r.err, HasSubstr("finstall.cfg line 4: no known folder token"));
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("line 1:")));
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("line 5:")));
  auto j = json::parse(Config({"C:\\Pkg", "--json"}).out);
  ASSERT_EQ(j["warnings"].size(), 3u);
  EXPECT_THAT(j["warnings"][0].get<std::string>(), HasSubstr("finstall.cfg line 2:"));
  EXPECT_THAT(j["warnings"][2].get<std::string>(), HasSubstr("finstall.cfg line 4 is refused"));
}

// What setup would refuse is shown where it stands and warned about: lines and entries that
// would be taken from the current folder or reach outside the root, system keys, and a
// destination that is a folder of the system.
TEST_F(ConfigCommandTest, RefusedLinesEntriesAndDestinationAreShown) {
  ForceDirectories("C:\\Pkg");
  // Main Directory=..\WINDOWS under Program Files yields C:\Program Files\..\WINDOWS\. It is shown
  // unnormalised, yet it is still recognised as a system folder and refused. INIREG 0 points at
  // drive Z:, INIREG 1 at the system key HKLM\Software, and INIREG 2 at an ordinary key that is
  // accepted.
  WriteFile("C:\\Pkg\\install.cfg",
            "[Setup Screen]\nMain Directory=..\\WINDOWS\n"
            "[INI\\Registry]\nCount=3\n"
            "INIREG 0=Z:\\etc\\tool.ini,S,K,V\n"
            "INIREG 1=HKEY_LOCAL_MACHINE\\Software,,K,V\n"
            "INIREG 2=HKEY_LOCAL_MACHINE\\Software\\Maker,Tool,K,V\n");
  WriteFile("C:\\Pkg\\finstall.cfg", "Data\thelp.txt\r\nInstallation Directory\ttool.exe\r\n");
  auto r = Config({"C:\\Pkg"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out,
              HasSubstr("Data<TAB>help.txt\n    [refused: the folder tokens name none of the reserved"));
  EXPECT_THAT(r.out, HasSubstr("-> C:\\Program Files\\..\\WINDOWS\\tool.exe\n"));
  EXPECT_THAT(r.out, HasSubstr("INIREG 0: [refused: the INI file Z:\\etc\\tool.ini lies on drive Z:"));
  EXPECT_THAT(r.out, HasSubstr("INIREG 1: [refused: the registry key HKEY_LOCAL_MACHINE\\Software belongs"));
  EXPECT_THAT(r.out, HasSubstr("INIREG 2: registry"));
  EXPECT_THAT(r.out, HasSubstr("[refused: C:\\Program Files\\..\\WINDOWS\\ is a folder of the system"));
  EXPECT_THAT(r.err, HasSubstr("finstall.cfg line 1 is refused"));
  EXPECT_THAT(r.err, HasSubstr("INIREG 0 is refused"));
  EXPECT_THAT(r.err,
              HasSubstr("\"Main Directory\": C:\\Program Files\\..\\WINDOWS\\ is a folder of the system"));
  const json c = json::parse(Config({"C:\\Pkg", "--json"}).out);
  // The refused line keeps its target, with the tab turned into a backslash, and carries a
  // "refused" field.
  EXPECT_EQ(c["files"][0]["target"], "Data\\help.txt");
  EXPECT_TRUE(c["files"][0].contains("refused"));
  EXPECT_EQ(c["files"][1]["target"], "C:\\Program Files\\..\\WINDOWS\\tool.exe");
  EXPECT_TRUE(c["destination"].contains("refused"));
}

TEST_F(ConfigCommandTest, Failures) {
  // No folder is a usage error (2); a folder that does not exist is a failure (1).
  EXPECT_EQ(Config({}).exit_code, 2);
  auto missing = Config({"C:\\Nowhere"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_THAT(missing.err, HasSubstr("Folder not found: C:\\Nowhere"));

  // Dir is stored as a DWORD while Main Directory expects a string. The read fails, the report
  // uses the fallback C:\Program Files\X and still exits 0, and the registry's error goes to
  // standard error.
  UpdateHive(Hive::CurrentUser, [](RegistryKey& root) {
    root.Create("Software\\Maker").SetValue(RegistryValue::MakeRaw("Dir", "dword:00000001"));
    return true;
  });
  ForceDirectories("C:\\Dist");
  WriteFile("C:\\Dist\\install.cfg",
            "[Setup Screen]\nMain Directory=HKEY_CURRENT_USER,Software\\Maker,Dir,X\n");
  // A registry form that cannot be read whole gives the fallback, with the registry's error.
  auto wrong_type = Config({"C:\\Dist"});
  EXPECT_EQ(wrong_type.exit_code, 0) << wrong_type.err;
  EXPECT_THAT(wrong_type.err, HasSubstr("Invalid data type for 'Dir'"));
  EXPECT_THAT(wrong_type.out, HasSubstr("C:\\Program Files\\X\\  (fallback"));

  // A count no configuration needs is cut, with a warning.
  WriteFile("C:\\Dist\\install.cfg", "[INI\\Registry]\nCount=100001\n");
  // A Count above what any configuration needs is cut and warned about rather than used as given.
  EXPECT_THAT(Config({"C:\\Dist"}).err, HasSubstr("Count=100001 is more than any configuration needs"));
}

}  // namespace
}  // namespace tavora
