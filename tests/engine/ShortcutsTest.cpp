/*
 * Tests shortcut creation: where links land, which folders are reported and what each written link
 * holds. The parameterised test parses a [Desktop] entry, sets the three folder flags and the
 * registry's Shell Folders key for each row, then runs TShortcuts::CreateShortcuts. It checks the
 * report's link list, program folder list and failure count against the row. It then compares the
 * report with the .lnk files under the temp root's drive_c, and reads each link back through
 * LoadShellLink and through the LnkInfo helper. The plain tests cover TShortcuts' defaults and
 * FolderList, GetShellFolder's fallbacks, and IconFile with the free CreateShortcuts.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>

#include "engine/DesktopEntry.h"
#include "engine/Shortcuts.h"
#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/ShellLink.h"
#include "platform/WinPath.h"
#include "support/LnkInfo.h"
#include "support/TempRoot.h"

namespace fs = std::filesystem;

namespace tavora {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// The per-user key the tests edit; the test below shows that writing its "Startup" value changes
// what GetShellFolder(sfStartup) returns.
constexpr const char* kShellFoldersKey =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The places the Fresh rows expect. Each ends in a backslash so names append directly, e.g. kPR +
// "Tools" gives C:\WINDOWS\Start Menu\Programs\Tools.
const std::string kDT = "C:\\WINDOWS\\Desktop\\";
const std::string kSM = "C:\\WINDOWS\\Start Menu\\";
const std::string kPR = "C:\\WINDOWS\\Start Menu\\Programs\\";
const std::string kQL = "C:\\WINDOWS\\Application Data\\Microsoft\\Internet Explorer\\Quick Launch\\";

// How a row alters the key before links are made: Fresh leaves it as it is, Missing deletes the
// whole key, WithoutPrograms drops only the Programs value, and Moved points three values
// elsewhere.
enum class ShellKey { Fresh, Missing, WithoutPrograms, Moved };

struct PlacementCase {
  const char* label;
  // The [Desktop] entry; its flags stand for the rows as the wizard preselects them.
  const char* entry;
  // Copied straight into FolderDesktop, FolderStartMenu and FolderQuickLaunch; unlike the direct
  // links, they are not taken from the entry's flags.
  bool folder_desktop, folder_start_menu, folder_quick_launch;
  ShellKey key;
  std::vector<std::string> links;    // in the log's order
  std::vector<std::string> folders;  // program folders, in the log's order
  // Rows that leave this out expect no failures at all.
  size_t failures = 0;
};

class ShortcutPlacement : public test::TempRootTest, public ::testing::WithParamInterface<PlacementCase> {};

// Walks every file under the host folder that backs C:, keeps those whose extension is exactly
// ".lnk", and converts each to its Windows path. The order follows the directory walk, so callers
// compare it without regard to order.
std::vector<std::string> LinksOnDisk(const fs::path& drive_c) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(drive_c))
    if (e.path().extension() == ".lnk") {
      std::string win = Environment::Current().WinPathOfHost(e.path());
      found.push_back(win);
    }
  return found;
}

// Every row of the placement rules, with the shell folder lookups and the edge cases.
TEST_P(ShortcutPlacement, LinksGoWhereTheSettingsSay) {
  const PlacementCase& c = GetParam();
  TRegistry reg(Hive::CurrentUser);
  // With the key gone, every lookup must fall back to the usual places under C:\WINDOWS.
  if (c.key == ShellKey::Missing) {
    ASSERT_TRUE(reg.DeleteKey(kShellFoldersKey));
  }
  if (c.key == ShellKey::WithoutPrograms) {
    ASSERT_TRUE(reg.OpenKey(kShellFoldersKey, false));
    ASSERT_TRUE(reg.DeleteValue("Programs"));
  }
  // Only Desktop and Menu are created. Apps is left missing, yet the KeyMoved row still expects
  // its link in Apps\Tools and reports only Apps\Tools as a program folder.
  if (c.key == ShellKey::Moved) {
    ASSERT_TRUE(reg.OpenKey(kShellFoldersKey, false));
    reg.WriteString("Desktop", "C:\\Users\\Ana\\Desktop");
    reg.WriteString("Start Menu", "C:\\Users\\Ana\\Menu");
    reg.WriteString("Programs", "C:\\Users\\Ana\\Menu\\Apps");
    ForceDirectories("C:\\Users\\Ana\\Desktop");
    ForceDirectories("C:\\Users\\Ana\\Menu");
  }
  // A link already there is overwritten.
  ForceDirectories(kPR + "Tools");
  // The content "old" marks a stale link at the path the Programs folder link would take.
  WriteFile(kPR + "Tools\\Tool.lnk", "old");

  // Fields as the rows use them: name, program, the Start Menu, Desktop and Quick Launch flags, an
  // empty field, then the program folder. For example, "Tool,C:\Apps\Tool\tool.exe,X,,,,Tools"
  // preselects only the Start Menu.
  DesktopEntry entry = ParseDesktopEntry(c.entry);
  TShortcuts shortcuts;
  shortcuts.RunProgram = entry.RunProgram;
  shortcuts.Folder = entry.Folder;
  shortcuts.ProgramName = entry.ProgramName;
  // The LowerCaseX row shows that only an upper-case X preselects a row.
  shortcuts.StartMenu = DesktopEntry::Preselected(entry.StartMenu);
  shortcuts.Desktop = DesktopEntry::Preselected(entry.Desktop);
  shortcuts.QuickLaunch = DesktopEntry::Preselected(entry.QuickLaunch);
  shortcuts.FolderDesktop = c.folder_desktop;
  shortcuts.FolderStartMenu = c.folder_start_menu;
  shortcuts.FolderQuickLaunch = c.folder_quick_launch;
  ShortcutReport report = shortcuts.CreateShortcuts();

  // ElementsAreArray checks order, so the rows list links and folders exactly in the report's
  // order.
  EXPECT_THAT(report.Links, ElementsAreArray(c.links));
  EXPECT_THAT(report.ProgramFolders, ElementsAreArray(c.folders));
  EXPECT_EQ(report.Failures.size(), c.failures);
  std::vector<std::string> on_disk = LinksOnDisk(Root() / "drive_c");
  std::vector<std::string> expected_on_disk;
  for (const std::string& link : c.links) expected_on_disk.push_back(winpath::FullPath(link, "C:\\"));
  // When the report does not name the stale link, it must survive untouched. For example,
  // FolderStartMenu reports only kSM + "Tools\Tool.lnk", so kPR + "Tools\Tool.lnk" is added here.
  if (std::find(expected_on_disk.begin(), expected_on_disk.end(), kPR + "Tools\\Tool.lnk") ==
      expected_on_disk.end())
    expected_on_disk.push_back(kPR + "Tools\\Tool.lnk");  // the old file, left alone
  // Unordered, because LinksOnDisk follows the directory walk rather than the log.
  EXPECT_THAT(on_disk, UnorderedElementsAreArray(expected_on_disk));

  // Every link made must point at the program, start in the program's folder and carry no icon
  // unless IconFile is set.
  for (const std::string& link : c.links) {
    ShellLink read = LoadShellLink(link);
    EXPECT_EQ(read.target, entry.RunProgram) << link;
    EXPECT_EQ(read.working_directory, winpath::FolderPart(entry.RunProgram)) << link;
    EXPECT_EQ(read.icon_location, "") << link;
    // The helper reads the host file from outside the engine. Its fields come back as UTF-8, so
    // the ANSI strings are converted first, which matters for the AnsiNames row.
    test::LnkInfoReport info = test::RunLnkInfo(Environment::Current().HostPath(link));
    // Stops checking this link and prints the helper's output when the helper fails.
    ASSERT_EQ(info.exit_code, 0) << link << "\n" << info.output;
    EXPECT_EQ(info.fields["Local path"], AnsiToUtf8(entry.RunProgram)) << link;
    EXPECT_EQ(info.fields["Working directory"], AnsiToUtf8(winpath::FolderPart(entry.RunProgram))) << link;
  }
}

// No flag field is set, so only the folder settings decide where links go.
const char* const kTool = "Tool,C:\\Apps\\Tool\\tool.exe,,,,,Tools";

// Each row's label becomes its test name. RefusedName expects three failures with no links and no
// folders, although Programs\Tools already exists; FolderRefused still makes the Start Menu link.
// Wherever it appears, the Programs folder link is listed last.
INSTANTIATE_TEST_SUITE_P(
    Rows, ShortcutPlacement,
    ::testing::Values(
        PlacementCase{"StartMenu",
                      "Tool,C:\\Apps\\Tool\\tool.exe,X,,,,Tools",
                      false,
                      false,
                      false,
                      ShellKey::Fresh,
                      {kSM + "Tool.lnk", kPR + "Tools\\Tool.lnk"},
                      {kPR + "Tools"}},
        PlacementCase{"Desktop",
                      "Tool,C:\\Apps\\Tool\\tool.exe,,X,,,Tools",
                      false,
                      false,
                      false,
                      ShellKey::Fresh,
                      {kDT + "Tool.lnk", kPR + "Tools\\Tool.lnk"},
                      {kPR + "Tools"}},
        PlacementCase{"QuickLaunch",
                      "Tool,C:\\Apps\\Tool\\tool.exe,,,X,,Tools",
                      false,
                      false,
                      false,
                      ShellKey::Fresh,
                      {kQL + "Tool.lnk", kPR + "Tools\\Tool.lnk"},
                      {kPR + "Tools"}},
        // FolderDesktop alone gives two links: the Desktop's program folder and Programs'.
        PlacementCase{"FolderDesktop",
                      kTool,
                      true,
                      false,
                      false,
                      ShellKey::Fresh,
                      {kDT + "Tools\\Tool.lnk", kPR + "Tools\\Tool.lnk"},
                      {kDT + "Tools", kPR + "Tools"}},
        PlacementCase{"FolderStartMenu",
                      kTool,
                      false,
                      true,
                      false,
                      ShellKey::Fresh,
                      {kSM + "Tools\\Tool.lnk"},
                      {kSM + "Tools"}},
        PlacementCase{"FolderQuickLaunch",
                      kTool,
                      false,
                      false,
                      true,
                      ShellKey::Fresh,
                      {kQL + "Tools\\Tool.lnk"},
                      {kQL + "Tools"}},
        // None of the three folder settings: Programs' program folder, even with no direct link.
        PlacementCase{"NoFolderSetting",
                      kTool,
                      false,
                      false,
                      false,
                      ShellKey::Fresh,
                      {kPR + "Tools\\Tool.lnk"},
                      {kPR + "Tools"}},
        PlacementCase{"Everything",
                      "Tool,C:\\Apps\\Tool\\tool.exe,X,X,X,,Tools",
                      true,
                      true,
                      true,
                      ShellKey::Fresh,
                      {kSM + "Tool.lnk", kDT + "Tool.lnk", kQL + "Tool.lnk", kDT + "Tools\\Tool.lnk",
                       kSM + "Tools\\Tool.lnk", kQL + "Tools\\Tool.lnk", kPR + "Tools\\Tool.lnk"},
                      {kDT + "Tools", kSM + "Tools", kQL + "Tools", kPR + "Tools"}},
        // Nested program folder: Tools and Tools\Utilities are made under the Start Menu.
        PlacementCase{"NestedFolder",
                      "Tool,C:\\Apps\\Tool\\tool.exe,,,,,Tools\\Utilities",
                      false,
                      true,
                      false,
                      ShellKey::Fresh,
                      {kSM + "Tools\\Utilities\\Tool.lnk"},
                      {kSM + "Tools\\Utilities", kSM + "Tools"}},
        // A lower-case x preselects nothing.
        PlacementCase{"LowerCaseX",
                      "Tool,C:\\Apps\\Tool\\tool.exe,x,x,x,,Tools",
                      false,
                      false,
                      false,
                      ShellKey::Fresh,
                      {kPR + "Tools\\Tool.lnk"},
                      {kPR + "Tools"}},
        // Without the key the Windows folder's usual places are used.
        PlacementCase{"KeyMissing",
                      "Tool,C:\\Apps\\Tool\\tool.exe,X,X,,,Tools",
                      true,
                      false,
                      false,
                      ShellKey::Missing,
                      {kSM + "Tool.lnk", kDT + "Tool.lnk", kDT + "Tools\\Tool.lnk", kPR + "Tools\\Tool.lnk"},
                      {kDT + "Tools", kPR + "Tools"}},
        // The key without "Programs": the usual place, never the root of the current drive.
        PlacementCase{"KeyWithoutPrograms",
                      kTool,
                      false,
                      false,
                      false,
                      ShellKey::WithoutPrograms,
                      {kPR + "Tools\\Tool.lnk"},
                      {kPR + "Tools"}},
        PlacementCase{
            "KeyMoved",
            "Tool,C:\\Apps\\Tool\\tool.exe,X,X,,,Tools",
            true,
            false,
            false,
            ShellKey::Moved,
            {"C:\\Users\\Ana\\Menu\\Tool.lnk", "C:\\Users\\Ana\\Desktop\\Tool.lnk",
             "C:\\Users\\Ana\\Desktop\\Tools\\Tool.lnk", "C:\\Users\\Ana\\Menu\\Apps\\Tools\\Tool.lnk"},
            {"C:\\Users\\Ana\\Desktop\\Tools", "C:\\Users\\Ana\\Menu\\Apps\\Tools"}},
        // A name Windows refuses: no file, each refused link reported, the others still made.
        PlacementCase{"RefusedName",
                      "To:ol,C:\\Apps\\Tool\\tool.exe,X,X,,,Tools",
                      false,
                      false,
                      false,
                      ShellKey::Fresh,
                      {},
                      {},
                      3},
        // Windows-1252 names, and a program folder that cannot be made next to one that can.
        PlacementCase{"AnsiNames",
                      "Caf\xE9 \x80,C:\\Apps\\Caf\xE9\\caf\xE9.exe,X,,,,Caf\xE9",
                      false,
                      false,
                      false,
                      ShellKey::Fresh,
                      {kSM + "Caf\xE9 \x80.lnk", kPR + "Caf\xE9\\Caf\xE9 \x80.lnk"},
                      {kPR + "Caf\xE9"}},
        PlacementCase{"FolderRefused",
                      "Tool,C:\\Apps\\Tool\\tool.exe,X,,,,Bad|Folder",
                      false,
                      false,
                      false,
                      ShellKey::Fresh,
                      {kSM + "Tool.lnk"},
                      {},
                      1}),
    [](const auto& row) { return std::string(row.param.label); });

class ShortcutsTest : public test::TempRootTest {};

// Builds Programs' contents before constructing TShortcuts, because FolderList is already filled
// once construction ends.
TEST_F(ShortcutsTest, PropertiesStartEmptyAndFolderListShowsProgramsFolders) {
  ForceDirectories(kPR + "Games");
  ForceDirectories(kPR + "Tools");
  ForceDirectories(kPR + ".cache");
  ForceDirectories(kPR + "Old.Lnk.d");
  WriteFile(kPR + "Tool.lnk", "x");
  WriteFile(kPR + "readme.txt", "x");
  TShortcuts shortcuts;
  EXPECT_EQ(shortcuts.RunProgram, "");
  EXPECT_EQ(shortcuts.Folder, "");
  EXPECT_EQ(shortcuts.ProgramName, "");
  EXPECT_FALSE(shortcuts.Desktop || shortcuts.QuickLaunch || shortcuts.StartMenu || shortcuts.FolderDesktop ||
               shortcuts.FolderQuickLaunch || shortcuts.FolderStartMenu);
  EXPECT_EQ(shortcuts.IconFile, "");
  // StartUp is listed although it is not created here, so the temp root already has it. The folder
  // .cache, the folder Old.Lnk.d and the file Tool.lnk are all left out, while readme.txt stays
  // in.
  EXPECT_THAT(shortcuts.FolderList, UnorderedElementsAreArray({"Games", "StartUp", "Tools", "readme.txt"}));

  ASSERT_TRUE(RemoveDir(kPR + "Games"));
  // The list does not follow the disk by itself; Games drops out only after FillFolderList runs
  // again.
  shortcuts.FillFolderList();
  EXPECT_THAT(shortcuts.FolderList, UnorderedElementsAreArray({"StartUp", "Tools", "readme.txt"}));
}

TEST_F(ShortcutsTest, ShellFoldersOfEveryKindWithAndWithoutTheKey) {
  // Indexed by kind, so sfDesktop through sfStartup must run 0 to 3 in the order Desktop,
  // Programs, Start Menu, Startup.
  const char* const expected[] = {"C:\\WINDOWS\\Desktop\\", "C:\\WINDOWS\\Start Menu\\Programs\\",
                                  "C:\\WINDOWS\\Start Menu\\",
                                  "C:\\WINDOWS\\Start Menu\\Programs\\StartUp\\"};
  for (int kind = sfDesktop; kind <= sfStartup; ++kind) EXPECT_EQ(GetShellFolder(kind), expected[kind]);
  TRegistry reg(Hive::CurrentUser);
  ASSERT_TRUE(reg.OpenKey(kShellFoldersKey, false));
  reg.WriteString("Startup", "C:\\Boot");
  // A value without a trailing backslash gets one, so C:\Boot becomes C:\Boot\.
  EXPECT_EQ(GetShellFolder(sfStartup), "C:\\Boot\\");
  // A value that names no folder of its own inside the root gets the usual place: links never
  // go to the root of a drive (the current one, for a relative value) or onto the host's files.
  for (const char* value :
       {"", "Boot", "\\Boot", "C:Boot", "C:\\", "C:\\WINDOWS\\..", "Z:\\tmp", "D:\\Boot"}) {
    reg.WriteString("Startup", value);
    EXPECT_EQ(GetShellFolder(sfStartup), expected[sfStartup]) << value;
  }
  // Removing only the value also falls back to the usual place.
  ASSERT_TRUE(reg.DeleteValue("Startup"));
  EXPECT_EQ(GetShellFolder(sfStartup), expected[sfStartup]);
  // Removing the whole key must give every kind its usual place again, as in the first loop.
  ASSERT_TRUE(reg.DeleteKey(kShellFoldersKey));
  for (int kind = sfDesktop; kind <= sfStartup; ++kind) EXPECT_EQ(GetShellFolder(kind), expected[kind]);
}

// Goes through the free CreateShortcuts with a ShortcutChoices rather than TShortcuts.
TEST_F(ShortcutsTest, IconFileGoesIntoEveryLinkWithIndexZero) {
  ShortcutChoices choices;
  choices.RunProgram = "C:\\Apps\\Tool\\tool.exe";
  choices.ProgramName = "Tool";
  choices.Folder = "Tool";
  choices.Desktop = true;
  choices.IconFile = "C:\\Apps\\Tool\\tool.ico";
  ShortcutReport report = CreateShortcuts(choices);
  // Two links: the direct Desktop link and the Programs folder link, which is made even with no
  // folder setting.
  ASSERT_EQ(report.Links.size(), 2u);
  for (const std::string& link : report.Links) {
    ShellLink read = LoadShellLink(link);
    EXPECT_EQ(read.icon_location, "C:\\Apps\\Tool\\tool.ico");
    // The index is not set in the choices and must come out as zero.
    EXPECT_EQ(read.icon_index, 0);
    EXPECT_EQ(test::RunLnkInfo(Environment::Current().HostPath(link)).fields["Icon location"],
              "C:\\Apps\\Tool\\tool.ico");
  }
  EXPECT_THAT(report.Failures, IsEmpty());
}

}  // namespace
}  // namespace tavora
