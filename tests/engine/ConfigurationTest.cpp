/*
 * Checks how setup loads install.cfg and finstall.cfg from a distribution folder: the values the
 * session stores in SetupState, the Configuration report it keeps, and the screen settings it
 * passes to the recording views, along with the parsers for desktop and INI/registry entries. Each
 * fixture test writes install.cfg under kDir, calls LoadReport or Load, which both run
 * SetupSession::LoadConfiguration, and then inspects state, the report and the recorded screen.
 * Registry values are written beforehand through TRegistry or UpdateHive within the temporary
 * root. Some tests load more than once to show that each load replaces what the previous one set.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Configuration.h"
#include "engine/DesktopEntry.h"
#include "engine/IniRegEntry.h"
#include "engine/InstallFileList.h"
#include "engine/SetupSession.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/Registry.h"
#include "support/RecordingPrompts.h"
#include "support/RecordingViews.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Ends in a backslash, so file names are appended directly and the folder a load reports is
// compared against this exact text.
constexpr const char* kDir = "C:\\Dist\\";

class ConfigurationTest : public test::TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    ForceDirectories(kDir);
    session.Attach(views.Views(prompts));
  }
  void WriteConfig(const std::string& text) { WriteFile(std::string(kDir) + "install.cfg", text); }
  // A load as setup makes it: read by the reader, stored by the session into the record, and
  // shown on the (recording) screen, whose title lines are the defaults of the font keys.
  const Configuration& LoadReport() {
    session.LoadConfiguration(kDir);
    return session.LastConfiguration();
  }
  ScreenSettings Load() {
    LoadReport();
    return views.CurrentScreenSettings();
  }

  // state, views and prompts are declared before session, so they are constructed before the
  // session that is built on state and attached to the views, and destroyed after it.
  SetupState state;
  test::RecordingViews views;
  test::RecordingPrompts prompts;
  SetupSession session{state};
  // A failing ASSERT here returns only from this helper. The failure is still recorded, but the
  // calling test carries on with the value unwritten.
  static void SetRegistryString(Hive hive, const std::string& key, const std::string& name,
                                const std::string& value) {
    TRegistry reg(hive);
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString(name, value);
  }
};

TEST_F(ConfigurationTest, MissingInstallCfgGivesEveryDefault) {
  state.InstallFiles = {"Installation Directory\tkept.exe"};
  // Set before the load. Afterwards the second title line keeps this font and shadow, so with no
  // install.cfg the font keys fall back to what the screen already shows.
  views.settings.TitleLines[1].Font.Name = "Arial";  // the screen's current font is the default
  views.settings.TitleLines[1].Font.Height = -20;
  views.settings.TitleLines[1].ShadowColor = 0x123456;
  const Configuration& report = LoadReport();
  const ScreenSettings screen = views.CurrentScreenSettings();

  EXPECT_FALSE(report.InstallCfgFound);
  // Without finstall.cfg the report holds no file list and the preset lines stay. The target below
  // comes from the default destination, with Installation Directory mapping to C:\Program
  // Files\Tavora\.
  EXPECT_FALSE(report.InstallFiles.has_value());
  EXPECT_EQ(report.Destination.Source, MainDirectorySource::Plain);
  EXPECT_EQ(screen.MainDir, "C:\\Program Files\\Tavora\\");
  // In plain form MainDirectory holds only the folder name, while the screen shows the full path
  // under Program Files with a trailing backslash.
  EXPECT_EQ(state.MainDirectory, "Tavora");
  EXPECT_TRUE(state.UnderProgramFiles);
  EXPECT_EQ(screen.FromColor, clBlue);
  EXPECT_EQ(screen.ToColor, clBlack);
  EXPECT_EQ(screen.ImageBorderColor, clBtnFace);
  EXPECT_EQ(state.LogoPos, "Upper Right");
  EXPECT_EQ(state.DisplayStyle, "Horiz In");
  EXPECT_EQ(report.DisplayStyle, "Horiz In");
  EXPECT_EQ(state.DesktopFolder, "Applications");
  EXPECT_EQ(screen.CreateFolderCaption, "Applications");
  EXPECT_FALSE(state.ReBootOption);
  EXPECT_FALSE(state.ReStartOption);
  EXPECT_EQ(screen.TitleLines[1].Caption, "Vellmark");
  EXPECT_EQ(screen.TitleLines[1].Font.Name, "Arial");
  EXPECT_EQ(screen.TitleLines[1].Font.Height, -20);
  EXPECT_EQ(screen.TitleLines[1].ShadowColor, 0x123456u);
  EXPECT_EQ(screen.TitleLines[0].Font.Height, -32);  // size read back and set again changes nothing
  EXPECT_EQ(screen.TitleLines[3].Font.Height, -13);
  EXPECT_FALSE(screen.RebootVisible);
  EXPECT_FALSE(screen.LaunchItOptionVisible);
  EXPECT_TRUE(screen.ReturnToWindowsVisible);
  EXPECT_EQ(screen.Selected, FinishedChoice::ReturnToWindows);
  EXPECT_TRUE(screen.BitMapPath.empty());
  EXPECT_THAT(state.IniRegEntries, IsEmpty());
  EXPECT_THAT(state.AutoexecLines, IsEmpty());
  EXPECT_THAT(state.DesktopItems, IsEmpty());
  EXPECT_THAT(state.LaunchApps, IsEmpty());
  EXPECT_THAT(state.InstallFiles, ElementsAre("Installation Directory\tkept.exe"));
  EXPECT_THAT(state.TargetFiles, ElementsAre("C:\\Program Files\\Tavora\\kept.exe"));
}

TEST_F(ConfigurationTest, TitleLineFontKeysApplyInTheirOrder) {
  WriteConfig(
      "[Setup Screen]\n"
      "Text Line 1=Orrery\n"
      "Text Line 1 Font Name=Arial\n"
      "Text Line 1 Font Size=12\n"  // -16 at the 96 in force, not at the 72 that follows
      "Text Line 1 Font Pitch=72\n"
      "Text Line 1 Font Color=0x0000FFFF\n"
      "Text Line 1 Font Style=fsBold,fsItalic,\n"
      "Text Line 1 Shadow Color=$80000005\n"
      "Text Line 2 Font Size=12\n"
      "Text Line 2 Font Pitch=72\n"
      "Text Line 2 Font Height=-30\n"
      "Text Line 2 Font Style=fsBold,fsItalic\n"
      "Text Line 3 Font Color=255\n"
      "Text Line 3 Font Style=fsbold,\n"
      "Text Line 4 Font Color=blue\n"
      "Text Line 4 Font Size=ten\n"
      "Text Line 4 Font Style=fsUnderline,fsStrikeOut,fsUnderline,\n");
  ScreenSettings screen = Load();
  const FontSettings& f1 = screen.TitleLines[0].Font;
  EXPECT_EQ(screen.TitleLines[0].Caption, "Orrery");
  EXPECT_EQ(f1.Name, "Arial");
  // Font Size=12 is turned into a height while 96 pixels per inch are still in force: 12 * 96 / 72
  // = 16, stored as -16. The later Pitch=72 changes only PixelsPerInch, so Size() then reads 16 *
  // 72 / 72 = 16.
  EXPECT_EQ(f1.Height, -16);
  EXPECT_EQ(f1.PixelsPerInch, 72);
  EXPECT_EQ(f1.Size(), 16);
  EXPECT_EQ(f1.Color, 0x0000FFFFu);
  EXPECT_EQ(f1.Style, fsBold | fsItalic);
  EXPECT_EQ(screen.TitleLines[0].ShadowColor, 0x80000005u);

  const FontSettings& f2 = screen.TitleLines[1].Font;
  // Height=-30 comes after Size and Pitch and overrides the height they gave. The name is never
  // set, so it stays the default face.
  EXPECT_EQ(f2.Height, -30);
  EXPECT_EQ(f2.PixelsPerInch, 72);
  EXPECT_EQ(f2.Style, fsBold);  // text after the last comma is not a style
  EXPECT_EQ(f2.Name, "Times New Roman");

  EXPECT_EQ(screen.TitleLines[2].Font.Color, 255u);
  // fsbold in small letters is not recognised, so the style stays empty, while the colour, a plain
  // decimal, applies.
  EXPECT_EQ(screen.TitleLines[2].Font.Style, 0);
  EXPECT_EQ(screen.TitleLines[2].Caption, kDefaultTitleCaptions[2]);

  EXPECT_EQ(screen.TitleLines[3].Font.Color, clWhite);  // not a number: the current colour
  // Size=ten is not a number, so the height stays -13. The duplicate fsUnderline adds nothing.
  EXPECT_EQ(screen.TitleLines[3].Font.Height, -13);
  EXPECT_EQ(screen.TitleLines[3].Font.Style, fsUnderline | fsStrikeOut);
}

TEST_F(ConfigurationTest, SetupScreenValuesAndFinishedPage) {
  // The section name is given in small letters and is still found. Colours are read in 0x and $
  // hexadecimal and in decimal.
  WriteConfig(
      "[setup screen]\n"
      "From Color=0x00400000\n"
      "To Color=$FF\n"
      "Display Style=Vertical Out\n"
      "Logo Pos=Center\n"
      "Logo File=C:\\Build\\Art\\logo.gif\n"
      "Image Border Color=0\n"
      "BitMap=D:back.bmp\n"
      "ReBoot Option=1\n"
      "ReStart Option=0x10\n"
      "Launch Application=<InstallDir>\\orrery.exe\n"
      "Desktop Folder=Vellmark Orrery\n");
  ScreenSettings screen = Load();
  EXPECT_EQ(screen.FromColor, 0x400000u);
  EXPECT_EQ(screen.ToColor, 0xFFu);
  EXPECT_EQ(screen.ImageBorderColor, 0u);
  EXPECT_EQ(state.DisplayStyle, "Vertical Out");
  EXPECT_EQ(state.LogoPos, "Center");
  // Only the file name of Logo File and of BitMap is kept, without the folder or drive. The bitmap
  // is then looked for in the distribution folder.
  EXPECT_EQ(state.LogoFile, "logo.gif");
  EXPECT_EQ(session.LastConfiguration().LogoFile, "logo.gif");
  EXPECT_EQ(state.BitMapFile, "back.bmp");
  EXPECT_EQ(screen.BitMapPath, "C:\\Dist\\back.bmp");
  EXPECT_TRUE(state.ReBootOption);
  // ReStart Option=0x10 is hexadecimal and non-zero, so it counts as set just as 1 does.
  EXPECT_TRUE(state.ReStartOption);
  EXPECT_EQ(screen.CreateFolderCaption, "Vellmark Orrery");
  // The restart choice shows, but the launch choice is the one selected.
  EXPECT_TRUE(screen.RebootVisible);
  EXPECT_TRUE(screen.LaunchItOptionVisible);
  EXPECT_TRUE(screen.LaunchItVisible);
  EXPECT_EQ(screen.LaunchItCaption, "<InstallDir>\\orrery.exe");
  EXPECT_EQ(screen.Selected, FinishedChoice::LaunchItOption);

  // The next load without a program hides the launch choice again and selects the return.
  WriteConfig("[Setup Screen]\nReBoot Option=true\nReStart Option=-1\n");
  screen = Load();
  EXPECT_FALSE(state.ReBootOption);  // a word is not a number
  EXPECT_TRUE(state.ReStartOption);
  // The reboot choice follows ReBoot Option alone: ReStart Option is set here, yet the choice
  // stays hidden.
  EXPECT_FALSE(screen.RebootVisible);
  EXPECT_FALSE(screen.LaunchItOptionVisible);
  EXPECT_FALSE(screen.LaunchItVisible);
  EXPECT_EQ(screen.Selected, FinishedChoice::ReturnToWindows);
  // Keys absent from this second file go back to their defaults rather than keeping the first
  // load's values.
  EXPECT_EQ(screen.FromColor, clBlue);
  EXPECT_EQ(state.LogoFile, "");
  EXPECT_TRUE(screen.BitMapPath.empty());
}

// One destination case: the Setup Screen lines to load, the folder the screen must show with its
// trailing backslash, and the source the report must name.
struct DestinationCase {
  const char* name;
  std::string setup_screen;
  std::string main_dir;
  MainDirectorySource source;
};

TEST_F(ConfigurationTest, DestinationFolderInPlainAndRegistryForm) {
  SetRegistryString(Hive::LocalMachine, "Software\\Maker", "Path", "Apps\\Relative");
  SetRegistryString(Hive::LocalMachine, "Software\\Maker", "Empty", "");
  SetRegistryString(Hive::CurrentUser, "Software\\Maker", "Path", "C:\\User Apps");
  SetRegistryString(Hive::LocalMachine, "Software\\Maker", "Full", "C:\\Apps\\Full");
  SetRegistryString(Hive::LocalMachine, "Software\\Maker", "Host", "Z:\\home\\me");
  // The registry form is root,key,value name,fallback, and the fallback takes everything after the
  // third comma. A missing key or value, an empty or relative value, or one on a drive outside the
  // root leaves the fallback under Program Files. Only HKEY_LOCAL_MACHINE in capitals selects that
  // hive, and every other root reads the current user. A prefix other than HKEY_ in capitals is a
  // plain folder name, and an overlong value gives the default folder.
  const std::vector<DestinationCase> cases = {
      {"under program files", "Main Directory=Orrery\n", "C:\\Program Files\\Orrery\\",
       MainDirectorySource::Plain},
      {"not under program files", "Main Directory=Orrery\nUnder Program Files=0\n", "C:\\Orrery\\",
       MainDirectorySource::Plain},
      {"registry value used unchanged", "Main Directory=HKEY_LOCAL_MACHINE,Software\\Maker,Full,Fall\n",
       "C:\\Apps\\Full\\", MainDirectorySource::Registry},
      {"leading backslash on the key", "Main Directory=HKEY_LOCAL_MACHINE,\\Software\\Maker,Full,Fall\n",
       "C:\\Apps\\Full\\", MainDirectorySource::Registry},
      {"a value outside the root is not used",
       "Main Directory=HKEY_LOCAL_MACHINE,Software\\Maker,Host,Fall\n", "C:\\Program Files\\Fall\\",
       MainDirectorySource::Fallback},
      {"a relative value is not taken from the current folder",
       "Main Directory=HKEY_LOCAL_MACHINE,Software\\Maker,Path,Fall\n", "C:\\Program Files\\Fall\\",
       MainDirectorySource::Fallback},
      {"missing key", "Main Directory=HKEY_LOCAL_MACHINE,Software\\Nobody,Path,Fall\\Back\n",
       "C:\\Program Files\\Fall\\Back\\", MainDirectorySource::Fallback},
      {"missing key, not under program files",
       "Main Directory=HKEY_LOCAL_MACHINE,Software\\Nobody,Path,Fall\nUnder Program Files=0\n", "C:\\Fall\\",
       MainDirectorySource::Fallback},
      {"missing value", "Main Directory=HKEY_LOCAL_MACHINE,Software\\Maker,Other,Fall\n",
       "C:\\Program Files\\Fall\\", MainDirectorySource::Fallback},
      {"empty value", "Main Directory=HKEY_LOCAL_MACHINE,Software\\Maker,Empty,Fall\n",
       "C:\\Program Files\\Fall\\", MainDirectorySource::Fallback},
      {"fallback runs to the end", "Main Directory=HKEY_LOCAL_MACHINE,Software\\Nobody,Path,My,App\n",
       "C:\\Program Files\\My,App\\", MainDirectorySource::Fallback},
      {"root in small letters is the current user",
       "Main Directory=HKEY_local_machine,Software\\Maker,Path,Fall\n", "C:\\User Apps\\",
       MainDirectorySource::Registry},
      {"another root is the current user", "Main Directory=HKEY_CLASSES_ROOT,Software\\Maker,Path,Fall\n",
       "C:\\User Apps\\", MainDirectorySource::Registry},
      {"longer than any Windows path: the default", "Main Directory=" + std::string(5 << 20, 'x') + "\n",
       "C:\\Program Files\\Tavora\\", MainDirectorySource::Plain},
      {"hkey_ in small letters is a folder name", "Main Directory=hkey_local_machine,Software,Path,Fall\n",
       "C:\\Program Files\\hkey_local_machine,Software,Path,Fall\\", MainDirectorySource::Plain},
  };
  for (const DestinationCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig("[Setup Screen]\n" + c.setup_screen);
    const Configuration& report = LoadReport();
    EXPECT_EQ(views.main_dir, c.main_dir);
    EXPECT_EQ(report.Destination.Source, c.source);
    // In plain form MainDirectory holds the bare folder name, so only registry and fallback
    // results are compared with it.
    if (c.source != MainDirectorySource::Plain) {
      // The registry form leaves the folder it found in MainDirectory (before the backslash).
      EXPECT_EQ(state.MainDirectory + "\\", c.main_dir);
    }
  }
}

// A registry form that cannot be read to its end (a value that is not a string, a hive that does
// not parse) changes nothing half-way: the destination is the fallback, and the report says why.
TEST_F(ConfigurationTest, RegistryFormThatFailsPartWayFallsBack) {
  // The current user's value is stored raw as a dword, so the key can be opened but the value
  // cannot be read as a string.
  UpdateHive(Hive::CurrentUser, [](RegistryKey& root) {
    root.Create("Software\\Maker").SetValue(RegistryValue::MakeRaw("Path", "dword:00000001"));
    return true;
  });
  std::filesystem::create_directories(Root() / "registry");
  // The local-machine hive file is replaced with text that does not parse, so the second form
  // fails when that hive is read.
  std::ofstream(Root() / "registry" / "HKEY_LOCAL_MACHINE.reg") << "not a hive\n[broken\n";
  for (const char* form :
       {"HKEY_CURRENT_USER,Software\\Maker,Path,Fall", "HKEY_LOCAL_MACHINE,Software\\Maker,Path,Fall"}) {
    SCOPED_TRACE(form);
    WriteConfig(std::string("[Setup Screen]\nMain Directory=") + form + "\nDesktop Folder=D\n");
    const Configuration& config = LoadReport();
    EXPECT_EQ(config.Destination.Source, MainDirectorySource::Fallback);
    EXPECT_FALSE(config.Destination.Problem.empty());
    EXPECT_EQ(state.MainDirectory, "C:\\Program Files\\Fall");
    EXPECT_EQ(views.CurrentScreenSettings().MainDir, "C:\\Program Files\\Fall\\");
    // Desktop Folder is still applied, so the failed destination does not stop the rest of the
    // section from loading.
    EXPECT_EQ(state.DesktopFolder, "D");
  }
}

TEST_F(ConfigurationTest, ListsAreReplacedOnEveryLoad) {
  // Autoexec lines keep only the text before the first '=', and INI/registry entries are read by
  // number up to Count. Launch applications keep only the file name whether or not the line has
  // '=', and desktop lines lose their trailing '='.
  WriteConfig(
      "[Autoexec.bat]\n"
      "SET ORRERY=C:\\PROGRA~1\\ORRERY\n"
      "PATH=%PATH%;C:\\ORRERY\n"
      "[ini\\registry]\n"
      "Count=3\n"
      "INIREG 0=ORRERY.INI,Settings,Path,C:\\Orrery\n"
      "INIREG 2=HKEY_CURRENT_USER\\Software\\Vellmark,Prefs,Theme,Night\n"
      "INIREG 3=never read\n"
      "[Launch Applications]\n"
      "C:\\BUILD\\ORRERY\\orrfirst.exe=\n"
      "D:setup2.exe\n"
      "plain.exe=1\n"
      "[Desktop]\n"
      "Orrery,<InstallDir>\\orrery.exe,X,X,X,,Vellmark Orrery=\n"
      "Read Me,<InstallDir>\\readme.txt,X=\n");
  WriteFile(std::string(kDir) + "finstall.cfg",
            "Installation Directory\torrery.exe\r\n\r\nWindows\tSystem\torrhelp.dll\r\nProgram "
            "Files\tCommon\t\r\n");
  // Loading twice gives the same lists, so each load replaces them instead of appending.
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    ScreenSettings screen = Load();
    EXPECT_THAT(state.AutoexecLines, ElementsAre("SET ORRERY", "PATH"));
    // Count=3 reads INIREG 0 to 2. The missing INIREG 1 becomes an empty entry, and INIREG 3 lies
    // beyond the count.
    EXPECT_THAT(state.IniRegEntries, ElementsAre("ORRERY.INI,Settings,Path,C:\\Orrery", "",
                                                 "HKEY_CURRENT_USER\\Software\\Vellmark,Prefs,Theme,Night"));
    EXPECT_THAT(state.LaunchApps, ElementsAre("orrfirst.exe", "setup2.exe", "plain.exe"));
    EXPECT_THAT(state.DesktopItems, ElementsAre("Orrery,<InstallDir>\\orrery.exe,X,X,X,,Vellmark Orrery",
                                                "Read Me,<InstallDir>\\readme.txt,X"));
    EXPECT_THAT(state.InstallFiles, ElementsAre("Installation Directory\torrery.exe", "",
                                                "Windows\tSystem\torrhelp.dll", "Program Files\tCommon\t"));
    EXPECT_THAT(state.TargetFiles,
                ElementsAre("C:\\Program Files\\Tavora\\orrery.exe", "C:\\WINDOWS\\System\\orrhelp.dll",
                            "C:\\Program Files\\Common\\"));
  }

  // A zero, negative, non-numeric or absent Count reads no entries at all, even though INIREG 0 is
  // present.
  for (const char* count : {"0", "-2", "many", ""}) {
    SCOPED_TRACE(count);
    WriteConfig(std::string("[INI\\Registry]\n") + (*count ? "Count=" + std::string(count) + "\n" : "") +
                "INIREG 0=x.ini,a,b,c\n");
    Load();
    EXPECT_THAT(state.IniRegEntries, IsEmpty());
  }

  // Count entries, however many keys are missing: each missing one is empty.
  WriteConfig("[INI\\Registry]\nCount=5\nINIREG 0=x.ini,a,b,c\nINIREG 2=y.ini,a,b,c\n");
  Load();
  EXPECT_THAT(state.IniRegEntries, ElementsAre("x.ini,a,b,c", "", "y.ini,a,b,c", "", ""));

  // Only a count no configuration needs is cut, to kMostIniRegEntries, and the report keeps it.
  WriteConfig("[INI\\Registry]\nCount=2147483647\nINIREG 0=x.ini,a,b,c\ninireg 2=y.ini,a,b,c\nINIREG 07=z\n");
  // The report keeps the count as written, while the state's list is cut to kMostIniRegEntries.
  // The key inireg 2 in small letters is still found.
  EXPECT_EQ(LoadReport().IniRegCount, 2147483647);
  ASSERT_EQ(state.IniRegEntries.size(), static_cast<size_t>(kMostIniRegEntries));
  EXPECT_THAT(std::vector<std::string>(state.IniRegEntries.begin(), state.IniRegEntries.begin() + 4),
              ElementsAre("x.ini,a,b,c", "", "y.ini,a,b,c", ""));
  EXPECT_EQ(state.IniRegEntries.back(), "");
  WriteConfig("[INI\\Registry]\nCount=100000\n");
  EXPECT_EQ(LoadReport().IniRegCount, 100000);
  // A count of 100000 is not cut, so the cap is at least that. Every entry is empty, since no keys
  // are given.
  EXPECT_EQ(state.IniRegEntries.size(), 100000u);
}

TEST_F(ConfigurationTest, UnreadableInstallFileListKeepsTheLines) {
  state.InstallFiles = {"Root\tboot.ini"};
  // finstall.cfg exists as a folder, so reading it fails. The report holds no list, the preset
  // lines stay, and their targets are computed again, with Root mapping to C:\.
  ForceDirectories(std::string(kDir) + "finstall.cfg");  // a folder cannot be read as a file
  EXPECT_FALSE(LoadReport().InstallFiles.has_value());
  EXPECT_THAT(state.InstallFiles, ElementsAre("Root\tboot.ini"));
  EXPECT_THAT(state.TargetFiles, ElementsAre("C:\\boot.ini"));

  // A line ends at \r, \n or \r\n, and a final terminator adds no empty line. So a\n\n gives a and
  // one empty line, and an empty text gives none.
  EXPECT_THAT(SplitTextLines("a\rb\n\nc\r\n"), ElementsAre("a", "b", "", "c"));
  EXPECT_THAT(SplitTextLines("a\n\n"), ElementsAre("a", ""));
  EXPECT_THAT(SplitTextLines(""), IsEmpty());
}

TEST_F(ConfigurationTest, EmptyOrRelativeFolderReadsBothFilesFromTheSameFolder) {
  WriteConfig("[Setup Screen]\nText Line 1=Dist\n");
  WriteFile(std::string(kDir) + "finstall.cfg", "Root\tdist.txt\n");
  // A second install.cfg in C:\WINDOWS must not be picked up when a relative folder is given.
  WriteFile("C:\\WINDOWS\\install.cfg", "[Setup Screen]\nText Line 1=Windows folder\n");
  ASSERT_TRUE(SetCurrentDir("C:\\"));
  // Relative names are resolved against the current folder C:\, with or without a trailing
  // backslash. Both files come from the resolved folder, which is reported as kDir.
  for (const char* dir : {"Dist", "Dist\\", "C:\\Dist"}) {
    const Configuration config = ReadConfiguration(dir, DesignTitleLines());
    EXPECT_EQ(config.Folder, kDir) << dir;
    EXPECT_EQ(config.TitleLines[0].Caption, "Dist") << dir;
    EXPECT_EQ(config.InstallFiles, StringList{"Root\tdist.txt"}) << dir;
  }
  ASSERT_TRUE(SetCurrentDir(kDir));
  // An empty folder name means the current folder.
  const Configuration config = ReadConfiguration("", DesignTitleLines());
  EXPECT_EQ(config.Folder, kDir);
  EXPECT_EQ(config.TitleLines[0].Caption, "Dist");
  EXPECT_EQ(config.InstallFiles, StringList{"Root\tdist.txt"});
}

TEST(ConfigEntriesTest, DesktopEntryHasSevenFields) {
  // Seven comma-separated fields are kept and the eighth, extra, is dropped. Only a capital X
  // preselects a choice: x and an empty field do not.
  DesktopEntry e = ParseDesktopEntry("Orrery,<InstallDir>\\orrery.exe,X,x,,skip,Tools\\Sky,extra");
  EXPECT_EQ(e.ProgramName, "Orrery");
  EXPECT_EQ(e.RunProgram, "<InstallDir>\\orrery.exe");
  EXPECT_TRUE(DesktopEntry::Preselected(e.StartMenu));
  EXPECT_FALSE(DesktopEntry::Preselected(e.Desktop));
  EXPECT_FALSE(DesktopEntry::Preselected(e.QuickLaunch));
  EXPECT_EQ(e.Unused, "skip");
  EXPECT_EQ(e.Folder, "Tools\\Sky");
  // Fields missing from a short entry are left empty.
  DesktopEntry short_entry = ParseDesktopEntry("Read Me,readme.txt");
  EXPECT_EQ(short_entry.RunProgram, "readme.txt");
  EXPECT_EQ(short_entry.Folder, "");
}

TEST(ConfigEntriesTest, IniRegEntryIsClassifiedBySubstring) {
  IniRegEntry ini = ParseIniRegEntry("WIN.INI,MyApp,Path,C:\\Apps,dropped");
  EXPECT_TRUE(ini.IsIni());
  EXPECT_EQ(ini.Value, "C:\\Apps");
  EXPECT_TRUE(ParseIniRegEntry("HKEY_CURRENT_USER\\Software\\my.ini.d,S,I,V").IsIni());

  IniRegEntry hklm = ParseIniRegEntry("HKEY_LOCAL_MACHINE\\Software\\Maker,Settings,Path,C:\\Apps");
  EXPECT_FALSE(hklm.IsIni());
  EXPECT_EQ(hklm.RegistryRoot(), Hive::LocalMachine);
  EXPECT_EQ(hklm.RegistryKeyPath(), "Software\\Maker");
  IniRegEntry hkcr = ParseIniRegEntry("HKEY_CLASSES_ROOT\\.orr,Shell,Open,x");
  // Any root other than local machine maps to the current user.
  EXPECT_EQ(hkcr.RegistryRoot(), Hive::CurrentUser);
  EXPECT_EQ(hkcr.RegistryKeyPath(), ".orr");
  // The root name is found in any case, as the uninstaller finds it when it removes the key.
  IniRegEntry lower = ParseIniRegEntry("hkey_local_machine\\Software\\M,S,I,V");
  EXPECT_EQ(lower.RegistryRoot(), Hive::LocalMachine);
  EXPECT_EQ(lower.RegistryKeyPath(), "Software\\M");
  // A misspelt root name is handled like any other root that is not local machine.
  IniRegEntry short_root = ParseIniRegEntry("HKEY_CURRENT_USR\\Software\\M,S,I,V");
  EXPECT_EQ(short_root.RegistryKeyPath(), "oftware\\M");  // 18 characters cut, whatever they are
  // An empty entry is not INI, and its key path is empty.
  IniRegEntry empty = ParseIniRegEntry("");
  EXPECT_FALSE(empty.IsIni());
  EXPECT_EQ(empty.RegistryKeyPath(), "");
}

}  // namespace
}  // namespace tavora
