#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/InstallManifest.h"
#include "engine/InstallRun.h"
#include "engine/InstallUndo.h"
#include "engine/UninstallLog.h"
#include "engine/UninstallRegistration.h"
#include "engine/UninstallRun.h"
#include "platform/Files.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/Sha256.h"
#include "platform/ShellLink.h"
#include "support/RecordingInstallView.h"
#include "support/RecordingPrompts.h"
#include "support/SilentUninstallerPage.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr const char* kWork = "C:\\WINDOWS\\Temp\\tavora_test\\";
constexpr const char* kSm = "C:\\WINDOWS\\Start Menu\\";
constexpr const char* kPr = "C:\\WINDOWS\\Start Menu\\Programs\\";
constexpr const char* kDt = "C:\\WINDOWS\\Desktop\\";
constexpr const char* kQl = "C:\\WINDOWS\\Application Data\\Microsoft\\Internet Explorer\\Quick Launch\\";

std::string S(const char* a, const std::string& b) {
  return std::string(a) + b;
}

// The install page as a list of what happened to it; the progress maximum is kept apart.
class PageRecorder : public test::RecordingInstallView {
 public:
  int max = -1;
  std::map<int, TColor> lamps;
  std::vector<std::string> lamp_changes;
  void SetProgressBar1Max(int m) override { max = m; }
  void SetShapeColor(int shape, TColor color) override {
    lamps[shape] = color;
    if (color == clLime) events.push_back("lamp " + std::to_string(shape));
  }
  // Captions only, in order.
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (const std::string& e : events)
      if (e.starts_with("Dest1=") || e.starts_with("Label1=") || e.starts_with("Label2=") ||
          e.starts_with("lamp "))
        captions.push_back(e);
    return captions;
  }
};

class InstallRunTest : public test::TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    ForceDirectories(kWork);
    for (const char* setup_file : {"setup.exe", "install.cfg", "finstall.cfg"})
      WriteFile(S(kWork, setup_file), std::string("setup file ") + setup_file);
  }
  InstallInputs Inputs() const {
    InstallInputs in;
    in.WorkDir = kWork;
    in.InstallDir = "C:\\Apps\\Tool";
    in.Title = "Tool 1.0";
    return in;
  }
  static std::vector<std::string> LogLines(const std::string& file) {
    std::ifstream in(Environment::Current().HostPath(file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  static std::optional<std::string> RegValue(Hive hive, const std::string& key, const std::string& name) {
    TRegistry reg(hive);
    if (!reg.OpenKeyReadOnly(std::string("\\").append(key))) return std::nullopt;
    return reg.ReadStringValue(name);
  }
};

// A package with files in the installation folder, a subfolder, the System folder and a
// directory entry, two [Desktop] entries (one in a nested program folder), an INI entry and a
// registry entry under each root, a logo and a bitmap.
TEST_F(InstallRunTest, InstallsAWholePackageLogsItAsTheUninstallerExpectsAndFillsTheBar) {
  WriteFile(S(kWork, "tool.exe"), "MZ tool program");
  WriteFile(S(kWork, "readme.txt"), "Read me.");
  WriteFile(S(kWork, "tool32.dll"), "MZ library");
  WriteFile(S(kWork, "logo.bmp"), "BM logo");
  WriteFile(S(kWork, "back.bmp"), "BM back");
  InstallInputs in = Inputs();
  in.InstallFiles = {"Installation Directory\ttool.exe", "Installation Directory\tDocs,readme.txt", "",
                     "System\ttool32.dll", "Installation Directory\tData,"};
  in.DesktopItems = {"Tool,<InstallDir>\\tool.exe,X,X,,,Tool",
                     "Read Me,<InstallDir>\\Docs\\readme.txt,,,,,Tool\\Docs"};
  in.IniRegEntries = {"TOOL.INI,Settings,Path,C:\\Apps\\Tool",
                      "HKEY_LOCAL_MACHINE\\Software\\Maker,Tool,Version,1.0",
                      "HKEY_CURRENT_USER\\Software\\Maker,Tool,User,me"};
  in.AutoexecLines = {"SET TOOL=1"};
  in.LogoFile = "logo.bmp";
  in.BitMapFile = "back.bmp";
  in.Choices.FolderStartMenu = true;  // "Add Folder to Start Menu"
  in.Choices.Rows = {true, true, false, false, false, true};
  PageRecorder page;
  const InstallOutcome outcome = RunInstallation(in, page);

  ASSERT_TRUE(outcome.Completed) << outcome.Error;
  EXPECT_THAT(outcome.Problems, IsEmpty());
  // The bar: one step per target (three setup files included), [Desktop] entry and INIREG
  // entry; its maximum is exactly that, so it ends full.
  EXPECT_EQ(page.max, 7 + 2 + 3);
  EXPECT_EQ(page.position, page.max);
  EXPECT_EQ(outcome.Advances, page.max);

  // Files, byte for byte, and each in the manifest.
  const std::map<std::string, std::string> files = {
      {"C:\\Apps\\Tool\\tool.exe", "MZ tool program"},
      {"C:\\Apps\\Tool\\Docs\\readme.txt", "Read me."},
      {"C:\\WINDOWS\\System\\tool32.dll", "MZ library"},
      {"C:\\Apps\\Tool\\setup.exe", "setup file setup.exe"},
      {"C:\\Apps\\Tool\\install.cfg", "setup file install.cfg"},
      {"C:\\Apps\\Tool\\finstall.cfg", "setup file finstall.cfg"},
      {"C:\\Apps\\Tool\\logo.bmp", "BM logo"},
      {"C:\\Apps\\Tool\\back.bmp", "BM back"}};
  std::vector<ManifestEntry> expected_manifest;
  for (const char* path :
       {"C:\\Apps\\Tool\\tool.exe", "C:\\Apps\\Tool\\Docs\\readme.txt", "C:\\WINDOWS\\System\\tool32.dll",
        "C:\\Apps\\Tool\\setup.exe", "C:\\Apps\\Tool\\install.cfg", "C:\\Apps\\Tool\\finstall.cfg",
        "C:\\Apps\\Tool\\logo.bmp", "C:\\Apps\\Tool\\back.bmp"}) {
    EXPECT_EQ(ReadFile(path), files.at(path)) << path;
    Sha256 digest;
    digest.Update(files.at(path).data(), files.at(path).size());
    // The time of the copy to the whole second, as the file shows it.
    const int64_t modified = FindFiles(path, faAnyFile).at(0).modified;
    EXPECT_EQ(modified % 1000000000, 0) << path;
    expected_manifest.push_back({path, files.at(path).size(), digest.HexDigest(), modified});
  }
  EXPECT_THAT(ReadInstallManifest("C:\\Apps\\Tool\\install.manifest"), ElementsAreArray(expected_manifest));
  EXPECT_TRUE(DirectoryExists("C:\\Apps\\Tool\\Data"));

  // Links, read back with our reader: the Start Menu and Desktop rows of Tool, the Quick Launch
  // row of Read Me, and each entry's link in its Start Menu program folder.
  for (const auto& [link, target] : std::vector<std::pair<std::string, std::string>>{
           {S(kSm, "Tool.lnk"), "C:\\Apps\\Tool\\tool.exe"},
           {S(kDt, "Tool.lnk"), "C:\\Apps\\Tool\\tool.exe"},
           {S(kSm, "Tool\\Tool.lnk"), "C:\\Apps\\Tool\\tool.exe"},
           {S(kQl, "Read Me.lnk"), "C:\\Apps\\Tool\\Docs\\readme.txt"},
           {S(kSm, "Tool\\Docs\\Read Me.lnk"), "C:\\Apps\\Tool\\Docs\\readme.txt"}}) {
    ASSERT_TRUE(FileExists(link)) << link;
    const ShellLink read = LoadShellLink(link);
    EXPECT_EQ(read.target, target) << link;
    EXPECT_EQ(read.working_directory, FolderPart(target)) << link;
  }
  // With a folder check box ticked the Programs folder gets no link (the log lists it anyway).
  EXPECT_FALSE(FileExists(S(kPr, "Tool\\Tool.lnk")));
  EXPECT_FALSE(FileExists(S(kQl, "Tool.lnk")));

  // INI and registry entries, and the registration.
  EXPECT_EQ(TIniFile("C:\\WINDOWS\\TOOL.INI").ReadString("Settings", "Path", "?"), "C:\\Apps\\Tool");
  EXPECT_EQ(RegValue(Hive::LocalMachine, "Software\\Maker\\Tool", "Version"), "1.0");
  EXPECT_EQ(RegValue(Hive::CurrentUser, "Software\\Maker\\Tool", "User"), "me");
  EXPECT_EQ(RegValue(Hive::LocalMachine, UninstallKeyPath("Tool 1.0"), "DisplayName"), "Tool 1.0");
  EXPECT_EQ(RegValue(Hive::LocalMachine, UninstallKeyPath("Tool 1.0"), "UninstallString"),
            "C:\\Apps\\Tool\\setup.exe Tool 1.0");

  // The log, line by line: every key once, where it was first logged.
  EXPECT_THAT(
      LogLines("C:\\Apps\\Tool\\uninstaller.cfg"),
      ElementsAre("[Files]", "C:\\Apps\\Tool\\*.*=", "C:\\Apps\\Tool\\Docs\\*.*=",
                  "C:\\WINDOWS\\System\\tool32.dll=", "C:\\Apps\\Tool\\Data\\*.*=", S(kSm, "Tool.lnk="),
                  S(kDt, "Tool.lnk="), S(kSm, "Tool\\Tool.lnk="), S(kPr, "Tool\\Tool.lnk="),
                  S(kQl, "Read Me.lnk="), S(kSm, "Tool\\Docs\\Read Me.lnk="),
                  S(kPr, "Tool\\Docs\\Read Me.lnk="), "C:\\WINDOWS\\TOOL.INI=", "[Folder]",
                  "C:\\Apps\\Tool\\Data\\=", S(kSm, "Tool="), S(kPr, "Tool="), S(kSm, "Tool\\Docs="),
                  S(kPr, "Tool\\Docs="), "[Registry]", "HKEY_LOCAL_MACHINE\\Software\\Maker\\Tool=",
                  "HKEY_CURRENT_USER\\Software\\Maker\\Tool=", "[Name]", "Title=Tool 1.0"));

  // The status texts and lamps in order.
  EXPECT_THAT(
      page.Captions(),
      ElementsAre("lamp 1", "Dest1=Installing : tool.exe", "Dest1=Installing : readme.txt",
                  "Dest1=Installing : tool32.dll", "Dest1=Creating Directories .. ",
                  "Dest1=Installing : setup.exe", "Dest1=Installing : install.cfg",
                  "Dest1=Installing : finstall.cfg", "lamp 2", "Label2=Creating Folders",
                  "Label1=Folders: Tool", "Label1=Folders: Read Me", "lamp 3",
                  "Label2=Creating Registry Entries", "Label2=Creating Uninstaller", "Label2=Finished"));
  EXPECT_EQ(page.lamps[3], clLime);
  EXPECT_EQ(page.lamps[1], clRed);

  // install.log: every status text with its time, then no problems.
  const std::vector<std::string> journal = LogLines("C:\\Apps\\Tool\\install.log");
  ASSERT_GE(journal.size(), 3u);
  EXPECT_EQ(journal.front(), "[Status]");
  EXPECT_THAT(journal[1], ::testing::MatchesRegex(
                              "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]{12}\tDest1\tInstalling : tool.exe"));
  EXPECT_THAT(std::vector<std::string>(journal.end() - 2, journal.end()),
              ElementsAre("[Problems]", "Count\t0"));
  EXPECT_EQ(journal.size(), 1 + 13 + 2u);
  EXPECT_EQ(CompletionCaption(outcome), "Installation Completed:");
}

// Edge cases of the run: what the log holds for a package, with the three setup files always
// there (they put the installation folder's "*.*" key first whenever nothing comes before).
struct EdgeCase {
  const char* name;
  std::vector<std::string> install_files;
  std::vector<std::string> desktop;
  InstallChoices choices;
  std::vector<std::string> files_section;
  std::vector<std::string> folder_section;
  std::vector<std::string> problems;  // paths
};

class InstallRunEdgeTest : public InstallRunTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(InstallRunEdgeTest, LogsWhatThePackageAsks) {
  const EdgeCase& c = GetParam();
  WriteFile(S(kWork, "a.exe"), "a");
  WriteFile(S(kWork, "b.dll"), "b");
  InstallInputs in = Inputs();
  in.InstallFiles = c.install_files;
  in.DesktopItems = c.desktop;
  in.Choices = c.choices;
  PageRecorder page;
  const InstallOutcome outcome = RunInstallation(in, page);
  ASSERT_TRUE(outcome.Completed) << outcome.Error;
  const UninstallLogContents log = ReadUninstallLog("C:\\Apps\\Tool\\uninstaller.cfg");
  EXPECT_THAT(log.Files, ElementsAreArray(c.files_section));
  EXPECT_THAT(log.Folder, ElementsAreArray(c.folder_section));
  std::vector<std::string> problems;
  for (const InstallProblem& p : outcome.Problems) problems.push_back(p.Path);
  EXPECT_THAT(problems, ElementsAreArray(c.problems));
  EXPECT_EQ(page.position, page.max);
  if (c.desktop.empty()) {
    // The folders phase only switches the lamps and says "Creating Folders".
    const std::vector<std::string> captions = page.Captions();
    auto at = std::find(captions.begin(), captions.end(), "lamp 2");
    ASSERT_NE(at, captions.end());
    EXPECT_EQ(*(at + 1), "Label2=Creating Folders");
    EXPECT_EQ(*(at + 2), "lamp 3");
  }
}

const std::string kApp = "C:\\Apps\\Tool\\*.*";

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallRunEdgeTest,
    ::testing::Values(
        EdgeCase{"TwoFilesInOneFolderGiveOneKey",
                 {"Installation Directory\tBin,a.exe", "Installation Directory\tBin,b.dll"},
                 {},
                 {},
                 {"C:\\Apps\\Tool\\Bin\\*.*", kApp},
                 {},
                 {}},
        EdgeCase{"SystemFileLoggedWithItsPathAndTheInstallFolderStill",
                 {"System\tb.dll"},
                 {},
                 {},
                 {"C:\\WINDOWS\\System\\b.dll", kApp},
                 {},
                 {}},
        EdgeCase{"DirectoryEntryInASystemFolderIsMadeNotLogged", {"Fonts,"}, {}, {}, {kApp}, {}, {}},
        EdgeCase{"NestedFolderNoRowsNoBoxes",
                 {},
                 {"App,<InstallDir>\\a.exe,,,,,A\\B"},
                 {},
                 {kApp, S(kPr, "A\\B\\App.lnk")},
                 {S(kSm, "A\\B"), S(kSm, "A"), S(kPr, "A\\B"), S(kPr, "A")},
                 {}},
        EdgeCase{"FolderWithoutBackslashOnePerShellFolder",
                 {},
                 {"App,<InstallDir>\\a.exe,,,,,Tools"},
                 {true, true, {false, false, false}},
                 {kApp, S(kDt, "Tools\\App.lnk"), S(kSm, "Tools\\App.lnk"), S(kPr, "Tools\\App.lnk")},
                 {S(kSm, "Tools"), S(kDt, "Tools"), S(kPr, "Tools")},
                 {}},
        EdgeCase{"NoDesktopEntries", {"Installation Directory\ta.exe"}, {}, {}, {kApp}, {}, {}},
        EdgeCase{"MissingSourceKeepsItsLogEntryAndIsListed",
                 {"Installation Directory\tGone,missing.exe"},
                 {},
                 {},
                 {"C:\\Apps\\Tool\\Gone\\*.*", kApp},
                 {},
                 {"C:\\Apps\\Tool\\Gone\\missing.exe"}},
        EdgeCase{"LineWithoutFolderTokensGoesIntoTheInstallFolder", {"a.exe"}, {}, {}, {kApp}, {}, {}},
        EdgeCase{"InvalidLinkNameIsListed",
                 {},
                 {"A|B,<InstallDir>\\a.exe,X,,,,Tools"},
                 {false, false, {true, false, false}},
                 {kApp, S(kSm, "A|B.lnk"), S(kPr, "Tools\\A|B.lnk")},
                 {S(kSm, "Tools"), S(kPr, "Tools")},
                 {S(kPr, "Tools\\A|B.lnk"), S(kSm, "A|B.lnk")}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(InstallRunTest, ALineWithoutFolderTokensIsCopiedIntoTheInstallationFolder) {
  WriteFile(S(kWork, "a.exe"), "a");
  InstallInputs in = Inputs();
  in.InstallFiles = {"a.exe"};
  PageRecorder page;
  ASSERT_TRUE(RunInstallation(in, page).Completed);
  EXPECT_EQ(ReadFile("C:\\Apps\\Tool\\a.exe"), "a");
  EXPECT_FALSE(FileExists("C:\\a.exe"));  // not where setup happens to run
}

TEST_F(InstallRunTest, ProblemsAreCountedOnTheFinishedPageAndListedInInstallLog) {
  InstallInputs in = Inputs();
  in.InstallFiles = {"Installation Directory\tmissing.exe"};
  in.LogoFile = "nologo.bmp";
  PageRecorder page;
  const InstallOutcome outcome = RunInstallation(in, page);
  ASSERT_TRUE(outcome.Completed);
  EXPECT_EQ(CompletionCaption(outcome),
            "Installation Completed: 2 problems (see C:\\Apps\\Tool\\install.log)");
  const std::vector<std::string> journal = LogLines("C:\\Apps\\Tool\\install.log");
  ASSERT_GE(journal.size(), 3u);
  EXPECT_EQ(journal[journal.size() - 3], "Count\t2");
  EXPECT_THAT(
      journal[journal.size() - 2],
      ::testing::StartsWith(
          "C:\\Apps\\Tool\\missing.exe\tCannot open file C:\\WINDOWS\\Temp\\tavora_test\\missing.exe"));
  EXPECT_THAT(journal.back(), ::testing::StartsWith("C:\\Apps\\Tool\\nologo.bmp\t"));
}

TEST_F(InstallRunTest, InstallingTwiceStartsFromAFreshLogAndManifest) {
  WriteFile(S(kWork, "a.exe"), "a");
  WriteFile(S(kWork, "b.dll"), "b");
  InstallInputs in = Inputs();
  in.InstallFiles = {"Installation Directory\tOld,a.exe"};
  PageRecorder first;
  ASSERT_TRUE(RunInstallation(in, first).Completed);
  in.InstallFiles = {"System\tb.dll"};
  PageRecorder second;
  ASSERT_TRUE(RunInstallation(in, second).Completed);
  EXPECT_THAT(ReadUninstallLog("C:\\Apps\\Tool\\uninstaller.cfg").Files,
              ElementsAre("C:\\WINDOWS\\System\\b.dll", kApp));
  EXPECT_EQ(ReadInstallManifest("C:\\Apps\\Tool\\install.manifest").front().Path,
            "C:\\WINDOWS\\System\\b.dll");
}

// Every file under the root's drive C: with its contents.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "drive_c")) {
    std::string key = std::filesystem::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      tree[key + "/"] = "";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      tree[key] = text.str();
    }
  }
  return tree;
}

class InstallUndoTest : public InstallRunTest {
 protected:
  InstallInputs Package() {
    WriteFile(S(kWork, "a.exe"), "a");
    WriteFile(S(kWork, "b.dll"), "b");
    InstallInputs in = Inputs();
    in.InstallFiles = {"Installation Directory\ta.exe", "Installation Directory\tSub\\Deeper,a.exe",
                       "System\tb.dll", "Installation Directory\tEmpty,"};
    in.DesktopItems = {"App,<InstallDir>\\a.exe,X,X,X,,Maker\\App"};
    in.Choices = {true, true, {true, true, true}};
    in.IniRegEntries = {"APP.INI,S,K,V", "HKEY_LOCAL_MACHINE\\Software\\Maker,App,Version,1"};
    return in;
  }
};

TEST_F(InstallUndoTest, UndoAfterARunKilledAfterItsFilesPhaseLeavesTheRootAsBefore) {
  const InstallInputs in = Package();
  // The shell folders exist before, as on any Windows machine; the user keeps a file of their own
  // in one of the folders the run will use.
  ForceDirectories(kSm);
  ForceDirectories(kDt);
  ForceDirectories("C:\\WINDOWS\\System");
  ForceDirectories("C:\\Apps\\Tool\\Sub");
  WriteFile("C:\\Apps\\Tool\\Sub\\notes.txt", "mine");
  const auto before = Snapshot(Root());

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The run dies the moment it leaves the files phase: no unwinding, no closing of the log.
    struct Killer : PageRecorder {
      void SetLabel2Caption(const std::string& text) override {
        if (text == "Creating Folders") ::raise(SIGKILL);
      }
    } page;
    RunInstallation(in, page);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_EQ(ReadFile("C:\\WINDOWS\\System\\b.dll"), "b");

  InstallOutcome killed;
  killed.InstallDir = "C:\\Apps\\Tool\\";
  // The folder the user's file keeps was there before: nothing is left to say.
  const RemovalReport report = UndoInstallation(killed, in.Title);
  EXPECT_THAT(report.NotRemoved, IsEmpty());
  EXPECT_EQ(Snapshot(Root()), before);
}

TEST_F(InstallUndoTest, UndoAfterARegistryFailureRemovesFilesLinksEntriesAndTheRegistration) {
  InstallInputs in = Package();
  // An INI file in a folder that does not exist: the profile functions refuse it, after the
  // files and folders phases and after the first entry.
  in.IniRegEntries = {"HKEY_LOCAL_MACHINE\\Software\\Maker,App,Version,1", "C:\\NoSuchFolder\\APP.INI,S,K,V"};
  ForceDirectories(kSm);
  ForceDirectories(kDt);
  ForceDirectories(kPr);
  ForceDirectories(kQl);
  ForceDirectories("C:\\WINDOWS\\System");
  const auto before = Snapshot(Root());
  PageRecorder page;
  const InstallOutcome outcome = RunInstallation(in, page);
  ASSERT_FALSE(outcome.Completed);
  EXPECT_THAT(outcome.Error, ::testing::HasSubstr("APP.INI"));
  EXPECT_EQ(RegValue(Hive::LocalMachine, "Software\\Maker\\App", "Version"), "1");
  EXPECT_TRUE(FileExists(S(kPr, "Maker\\App\\App.lnk")) || FileExists(S(kSm, "Maker\\App\\App.lnk")));

  UndoInstallation(outcome, in.Title);
  EXPECT_EQ(Snapshot(Root()), before);
  // Left behind by design: the parent key Software\Maker, as the uninstaller leaves it.
  EXPECT_EQ(RegValue(Hive::LocalMachine, "Software\\Maker\\App", "Version"), std::nullopt);
}

TEST_F(InstallUndoTest, UndoLeavesAnotherInstallationsRegistrationOfTheSameTitle) {
  ForceDirectories("C:\\Elsewhere");
  test::RecordingInstallView quiet;
  RegisterUninstaller("C:\\Elsewhere\\", "Tool 1.0", quiet);
  InstallOutcome failed;
  failed.InstallDir = "C:\\Apps\\Tool\\";
  UndoInstallation(failed, "Tool 1.0");
  EXPECT_EQ(RegValue(Hive::LocalMachine, UninstallKeyPath("Tool 1.0"), "UninstallString"),
            "C:\\Elsewhere\\setup.exe Tool 1.0");
}

// An uninstaller page that dies (SIGKILL: no unwinding) at its n-th status text.
class DyingUninstallerPage : public test::SilentUninstallerPage {
 public:
  explicit DyingUninstallerPage(int die_at) : die_at_(die_at) {}

 protected:
  void StatusShown(const std::string&) override {
    if (++captions_ == die_at_) ::raise(SIGKILL);
  }

 private:
  int die_at_;
  int captions_ = 0;
};

// An uninstall killed at any point leaves what it needs to be run again (the log goes last), and
// the second run finishes the job: the root is as before the installation.
TEST_F(InstallUndoTest, AnUninstallKilledAtAnyPointFinishesWhenRunAgain) {
  for (int die_at : {1, 2, 4, 7, 9, 12}) {
    SCOPED_TRACE(die_at);
    TearDown();
    SetUp();
    const InstallInputs in = Package();
    for (const char* folder : {kSm, kDt, kPr, kQl, "C:\\WINDOWS\\System"}) ForceDirectories(folder);
    const auto before = Snapshot(Root());
    PageRecorder page;
    const InstallOutcome outcome = RunInstallation(in, page);
    ASSERT_TRUE(outcome.Completed) << outcome.Error;

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      DyingUninstallerPage dying(die_at);
      test::RecordingPrompts all;
      all.answers = {PromptAnswer::All};
      std::ostringstream errors;
      UninstallFromLog(outcome.InstallDir, in.Title, dying, all, errors);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run ended before its kill";
    ASSERT_TRUE(FileExists(outcome.InstallDir + kUninstallLogName));

    DyingUninstallerPage survivor(-1);
    test::RecordingPrompts all;
    all.answers = {PromptAnswer::All};
    std::ostringstream errors;
    const RemovalReport report = UninstallFromLog(outcome.InstallDir, in.Title, survivor, all, errors);
    EXPECT_EQ(errors.str(), "");
    EXPECT_THAT(report.Problems, IsEmpty());
    EXPECT_EQ(Snapshot(Root()), before);
    EXPECT_FALSE(TRegistry(Hive::LocalMachine).KeyExists("\\" + UninstallKeyPath(in.Title)));
    EXPECT_FALSE(TRegistry(Hive::LocalMachine).KeyExists("\\Software\\Maker"));
  }
}

// The registration points at the uninstaller: a run that could not install it fails (and is
// undone) instead of registering an installation nothing can remove.
TEST_F(InstallRunTest, ARunWithoutItsUninstallerFailsBeforeRegistering) {
  WriteFile(S(kWork, "a.exe"), "a");
  DeleteFile(S(kWork, "setup.exe"));
  InstallInputs in = Inputs();
  in.InstallFiles = {"Installation Directory\ta.exe"};
  PageRecorder page;
  const InstallOutcome outcome = RunInstallation(in, page);
  EXPECT_FALSE(outcome.Completed);
  EXPECT_THAT(outcome.Error, ::testing::HasSubstr("setup.exe was not installed"));
  EXPECT_FALSE(TRegistry(Hive::LocalMachine).KeyExists("\\" + UninstallKeyPath(in.Title)));
  UndoInstallation(outcome, in.Title);
  EXPECT_FALSE(DirectoryExists("C:\\Apps\\Tool"));
}

}  // namespace
}  // namespace tavora
