/*
 * Tests the uninstall run that reads uninstaller.cfg, removes what it lists and then drops the
 * title's uninstall registration. Each test builds a small installation under a temporary drive
 * C:, registers kTitle in SetUp, writes a log through UninstallLog, and then calls
 * UninstallFromLog, RemoveInstallation or a whole SetupSession. A recording page view, recording
 * prompts and an error stream capture what the run shows, asks and reports, so the tests can check
 * order, answers and leftovers. HoldingFolderTest adds an install manifest, which decides whether
 * a file left in the installation folder is deleted or moved to a holding folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/InstallManifest.h"
#include "engine/LoggedRemoval.h"
#include "engine/SetupSession.h"
#include "engine/UninstallLog.h"
#include "engine/UninstallRegistration.h"
#include "engine/UninstallRun.h"
#include "engine/UninstallerPageView.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/WinPath.h"
#include "support/RecordingInstallView.h"
#include "support/RecordingPrompts.h"
#include "support/RecordingViews.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// The uninstaller page as a list of what happened to it, in order.
class RecordingUninstallerView : public UninstallerPageView {
 public:
  // Status texts in the order they were set, each tagged with the bold step and whether that
  // step's lamp was lime at that moment.
  std::vector<std::string> events;
  std::string remove_caption = "Start &Uninstall";
  std::string text_info2;
  // -1 until SetProgressBar2Range is called, so a run that never sets a range cannot match an
  // expected maximum of zero.
  int progress_max = -1, progress = 0;
  bool closed = false, remove_enabled = true;
  int bold = 0;          // the step whose caption is bold (0: none)
  // Only shapes 4 to 7 are used, one lamp per step: step n has lamp n + 3.
  TColor lamps[8] = {};  // 4..7

  // Clearing a step only unbolds it while it is the bold one, so turning off an earlier step does
  // not hide the current one.
  void SetStartBold(int step, bool on) override {
    if (on)
      bold = step;
    else if (bold == step)
      bold = 0;
  }
  void SetShapeColor(int shape, TColor color) override { lamps[shape] = color; }
  void SetStatusCaption(const std::string& text) override {
    events.push_back(text + " [step " + std::to_string(bold) + (lamps[bold + 3] == clLime ? " lime]" : "]"));
  }
  void SetProgressBar2Range(int, int max) override { progress_max = max; }
  void StepProgressBar2() override { ++progress; }
  void SetRemoveCaption(const std::string& text) override { remove_caption = text; }
  void SetRemoveEnabled(bool enabled) override { remove_enabled = enabled; }
  void SetRemoveHint(const std::string&) override {}
  void SetTextInfo2Caption(const std::string& text) override { text_info2 = text; }
  void ProcessMessages() override {}
  void CloseScreen() override { closed = true; }
};

constexpr const char* kDir = "C:\\Apps\\Tool\\";
constexpr const char* kTitle = "Tool 1.0";

std::string Question(const std::string& key) {
  // The exact text expected for a system-file prompt, with its three parts separated by carriage
  // returns.
  return "File Possible used by Windows.\r" + key + "\rDelete Anyway?";
}

// Makes the title's uninstall key with only DisplayName, which is enough for Registered to see it
// and for the run to have something to delete.
void Register(const std::string& title) {
  TRegistry reg(Hive::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("\\" + UninstallKeyPath(title), true));
  reg.WriteString("DisplayName", title);
}

bool Registered(const std::string& title) {
  return TRegistry(Hive::LocalMachine).KeyExists("\\" + UninstallKeyPath(title));
}

class UninstallRunTest : public test::TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    ForceDirectories(kDir);
    Register(kTitle);
  }
  // Makes the file's folder first, so a file can be put at any depth.
  void Put(const std::string& path, const std::string& content = "x") {
    ForceDirectories(winpath::FolderPart(path));
    WriteFile(path, content);
  }
  // The log is closed when it leaves scope here, before the run reads it. The title is always
  // written, since a log without one is handled differently (see
  // ALogWithoutTitleOffersOnlyExitAndTouchesNothing).
  void WriteLog(const std::vector<std::pair<const char*, std::string>>& entries) {
    UninstallLog log(std::string(kDir) + "uninstaller.cfg");
    for (const auto& [section, key] : entries) log.Log(section, key);
    log.WriteTitle(kTitle);
  }
  // Every call shares the fixture's view, prompts and error stream, so a test can read all three
  // afterwards.
  RemovalReport Run() { return UninstallFromLog(kDir, kTitle, view, prompts, errors); }

  RecordingUninstallerView view;
  test::RecordingPrompts prompts;
  std::ostringstream errors;
};

// The cases the uninstall run must get right, each from its own small installation.
struct RunCase {
  // Becomes the name of the instantiated test.
  const char* name;
  std::vector<std::string> present;                      // files before the run
  std::vector<std::pair<const char*, std::string>> log;  // entries of uninstaller.cfg
  // Given to the prompts in order, one per question asked.
  std::vector<PromptAnswer> answers;
  std::vector<std::string> asked;  // keys asked about, in order
  std::vector<std::string> gone;   // files and folders removed
  std::vector<std::string> stay;   // files and folders left
};

// Each case is a whole installation: its files, its log, the answers to give, and the expected
// questions, removals and leftovers.
const RunCase kRunCases[] = {
    {"FilesAddedAfterInstallUnderStarDotStar",
     {"C:\\Apps\\Tool\\tool.exe", "C:\\Apps\\Tool\\added later.txt", "C:\\Apps\\Tool\\NOEXT",
      "C:\\Apps\\Tool\\data\\kept.dat"},
     {{"Files", "C:\\Apps\\Tool\\*.*"}},
     {},
     {},
     {"C:\\Apps\\Tool\\tool.exe", "C:\\Apps\\Tool\\added later.txt", "C:\\Apps\\Tool\\NOEXT",
      "C:\\Apps\\Tool\\uninstaller.cfg"},
     // Subfolders go only through their own keys, and keep their folder.
     {"C:\\Apps\\Tool\\data\\kept.dat", "C:\\Apps\\Tool\\"}},
    {"SystemFileAskedOnceAnsweredAll",
     {"C:\\WINDOWS\\System\\tool32.dll", "C:\\WINDOWS\\System32\\tool.ocx", "C:\\WINDOWS\\TOOL.INI",
      "C:\\WINDOWS\\System\\other.dll"},
     {{"Files", "C:\\WINDOWS\\System\\tool32.dll"},
      {"Files", "C:\\WINDOWS\\System32\\tool.ocx"},
      {"Files", "C:\\WINDOWS\\TOOL.INI"}},
     {PromptAnswer::All},
     {"C:\\WINDOWS\\System\\tool32.dll"},
     {"C:\\WINDOWS\\System\\tool32.dll", "C:\\WINDOWS\\System32\\tool.ocx", "C:\\WINDOWS\\TOOL.INI"},
     // The folders of system keys stay, emptied or not.
     {"C:\\WINDOWS\\System\\other.dll", "C:\\WINDOWS\\System32\\", "C:\\WINDOWS\\"}},
    {"IniFileInTheWindowsFolderAsked",
     {"C:\\WINDOWS\\TOOL.INI", "C:\\WINDOWS\\System\\tool32.dll"},
     {{"Files", "C:\\WINDOWS\\TOOL.INI"}, {"Files", "C:\\WINDOWS\\System\\tool32.dll"}},
     {PromptAnswer::No, PromptAnswer::Yes},
     {"C:\\WINDOWS\\TOOL.INI", "C:\\WINDOWS\\System\\tool32.dll"},
     {"C:\\WINDOWS\\System\\tool32.dll"},
     {"C:\\WINDOWS\\TOOL.INI", "C:\\WINDOWS\\System\\"}},
    {"StartMenuLinkNotAsked",
     {"C:\\WINDOWS\\Start Menu\\Programs\\Tool\\Tool.lnk", "C:\\WINDOWS\\Desktop\\Tool.lnk"},
     {{"Files", "C:\\WINDOWS\\Start Menu\\Programs\\Tool\\Tool.lnk"},
      {"Files", "C:\\WINDOWS\\Desktop\\Tool.lnk"},
      {"Folder", "C:\\WINDOWS\\Start Menu\\Programs\\Tool"}},
     {},
     {},
     {"C:\\WINDOWS\\Start Menu\\Programs\\Tool\\Tool.lnk", "C:\\WINDOWS\\Desktop\\Tool.lnk",
      "C:\\WINDOWS\\Start Menu\\Programs\\Tool\\"},
     // The Desktop, empty now, is the user's, not the installation's.
     {"C:\\WINDOWS\\Desktop\\", "C:\\WINDOWS\\Start Menu\\Programs\\"}},
    {"NestedProgramFoldersDeepestFirst",
     {"C:\\WINDOWS\\Start Menu\\Programs\\Maker\\Tool\\Tool.lnk",
      "C:\\WINDOWS\\Start Menu\\Maker\\Tool\\Help.lnk"},
     {{"Files", "C:\\WINDOWS\\Start Menu\\Programs\\Maker\\Tool\\Tool.lnk"},
      {"Files", "C:\\WINDOWS\\Start Menu\\Maker\\Tool\\Help.lnk"},
      {"Folder", "C:\\WINDOWS\\Start Menu\\Programs\\Maker\\Tool"},
      {"Folder", "C:\\WINDOWS\\Start Menu\\Programs\\Maker"},
      // Logged parent first: at its turn the subfolder is still there; a last pass takes it.
      {"Folder", "C:\\WINDOWS\\Start Menu\\Maker"},
      {"Folder", "C:\\WINDOWS\\Start Menu\\Maker\\Tool"}},
     {},
     {},
     {"C:\\WINDOWS\\Start Menu\\Programs\\Maker\\", "C:\\WINDOWS\\Start Menu\\Maker\\"},
     {"C:\\WINDOWS\\Start Menu\\Programs\\", "C:\\WINDOWS\\Start Menu\\"}},
};

// Takes its fixture from UninstallRunTest and its parameter from kRunCases.
class UninstallRunCases : public UninstallRunTest, public ::testing::WithParamInterface<RunCase> {};

// A trailing backslash marks a folder, so one expectation list can hold both files and folders.
bool Exists(const std::string& path) {
  return path.ends_with("\\") ? DirectoryExists(path) : FileExists(path);
}

TEST_P(UninstallRunCases, RemovesWhatTheLogListsAskingOnlyInsideTheWindowsFolder) {
  const RunCase& c = GetParam();
  {
    // The installation copied every file there was: its manifest vouches for them.
    InstallManifestWriter manifest(std::string(kDir) + "install.manifest");
    // Every present file except links is recorded, so the run deletes it instead of holding it.
    // The links are still expected to go, as StartMenuLinkNotAsked shows.
    for (const std::string& path : c.present) {
      Put(path);
      if (!path.ends_with(".lnk")) manifest.Record(path);
    }
  }
  WriteLog(c.log);
  // Answers beyond those a case lists are never needed, since the asked list holds exactly the
  // questions expected.
  prompts.answers.assign(c.answers.begin(), c.answers.end());

  Run();

  // Only system-file questions count here. Any other prompt, such as one about files left behind,
  // is not compared.
  std::vector<std::string> asked;
  for (const auto& shown : prompts.shown)
    if (shown.id == kAskSystemFilePrompt) asked.push_back(shown.text);
  std::vector<std::string> expected;
  for (const std::string& key : c.asked) expected.push_back(Question(key));
  EXPECT_EQ(asked, expected);
  for (const std::string& path : c.gone) EXPECT_FALSE(Exists(path)) << path;
  for (const std::string& path : c.stay) EXPECT_TRUE(Exists(path)) << path;
  // The bar's range is twice the number of Files entries, and Folder entries add nothing. Example:
  // SystemFileAskedOnceAnsweredAll has three Files entries, so the maximum is 6 and the bar must
  // step six times.
  size_t files = 0;
  for (const auto& [section, key] : c.log) files += std::string(section) == "Files";
  EXPECT_EQ(view.progress_max, static_cast<int>(2 * files));
  EXPECT_EQ(view.progress, view.progress_max);  // the bar ends full
  EXPECT_EQ(view.remove_caption, "Close");
  EXPECT_TRUE(view.closed);
  // The registration goes in every case, whatever was answered.
  EXPECT_FALSE(Registered(kTitle));
}

INSTANTIATE_TEST_SUITE_P(Cases, UninstallRunCases, ::testing::ValuesIn(kRunCases),
                         [](const ::testing::TestParamInfo<RunCase>& run) {
                           return std::string(run.param.name);
                         });

// TOOL.INI sits in the Windows folder and the answer No skips it. Step 2 then takes up the folder
// of each Files key, and step 3 takes up the Folder entry. At the end step 4 is bold with its lamp
// lime, while step 1's lamp is red.
TEST_F(UninstallRunTest, StatusTextsFollowTheFourStepsWithTheirLamps) {
  Put("C:\\Apps\\Tool\\tool.exe");
  Put("C:\\WINDOWS\\TOOL.INI");
  WriteLog({{"Files", "C:\\Apps\\Tool\\*.*"},
            {"Files", "C:\\WINDOWS\\TOOL.INI"},
            {"Folder", "C:\\WINDOWS\\Start Menu\\Programs\\Tool"}});
  prompts.answers = {PromptAnswer::No};
  Run();
  EXPECT_THAT(view.events,
              ElementsAre("Deleteing *.* [step 1 lime]", "Skipping TOOL.INI [step 1 lime]",
                          "Removing C:\\Apps\\Tool\\ [step 2 lime]", "Removing C:\\WINDOWS\\ [step 2 lime]",
                          "Removing C:\\WINDOWS\\Start Menu\\Programs\\Tool [step 3 lime]"));
  EXPECT_EQ(view.bold, 4);
  EXPECT_EQ(view.lamps[7], clLime);
  EXPECT_EQ(view.lamps[4], clRed);
}

// The logged key goes with its subkey Deep and its value, while its sibling Other is left.
TEST_F(UninstallRunTest, RegistryKeysOfTheLogAreDeletedWithTheirSubkeys) {
  {
    TRegistry reg(Hive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Maker\\Settings\\Deep", true));
    reg.WriteString("Path", "C:\\Apps");
    ASSERT_TRUE(reg.OpenKey("\\Software\\Maker\\Other", true));
  }
  Put("C:\\Apps\\Tool\\tool.exe");
  WriteLog({{"Files", "C:\\Apps\\Tool\\*.*"}, {"Registry", "HKEY_LOCAL_MACHINE\\Software\\Maker\\Settings"}});
  Run();
  TRegistry reg(Hive::LocalMachine);
  EXPECT_FALSE(reg.KeyExists("\\Software\\Maker\\Settings"));
  EXPECT_TRUE(reg.KeyExists("\\Software\\Maker\\Other"));
}

// Without a log nothing is removed, and the page says so rather than claim everything went.
TEST_F(UninstallRunTest, WithoutALogNothingIsTouchedAndTheRegistrationStillGoes) {
  Put("C:\\Apps\\Tool\\tool.exe");
  const RemovalReport report = Run();
  EXPECT_THAT(view.events, ElementsAre("Unable to Find uninstall.cfg!! [step 1 lime]"));
  EXPECT_TRUE(FileExists("C:\\Apps\\Tool\\tool.exe"));
  EXPECT_FALSE(Registered(kTitle));
  EXPECT_EQ(view.remove_caption, "Close");
  EXPECT_EQ(view.text_info2, "Some Files or Folders were not Removed");
  EXPECT_THAT(report.Problems, ElementsAre(::testing::HasSubstr("lists no files, so nothing was removed")));
  EXPECT_TRUE(view.closed);
}

// With no title in the log the session reports no uninstall information. Remove then only closes
// the page under the caption EXIT, leaving the files, the log and the registration.
TEST_F(UninstallRunTest, ALogWithoutTitleOffersOnlyExitAndTouchesNothing) {
  Put("C:\\Apps\\Tool\\tool.exe");
  {
    UninstallLog log(std::string(kDir) + "uninstaller.cfg");
    log.Log("Files", "C:\\Apps\\Tool\\*.*");
  }
  ASSERT_TRUE(SetCurrentDir(kDir));
  SetupState state;
  SetupSession session(state);
  session.StartUp({});
  test::RecordingViews screen;
  session.Attach(screen.Views(prompts));
  session.UninstallRun = RunUninstall;
  session.Show();
  EXPECT_FALSE(session.HasUninstallInformation());
  session.Remove();
  EXPECT_TRUE(FileExists("C:\\Apps\\Tool\\tool.exe"));
  EXPECT_TRUE(FileExists("C:\\Apps\\Tool\\uninstaller.cfg"));
  EXPECT_TRUE(Registered(kTitle));
  EXPECT_EQ(screen.remove_caption, "EXIT");
  EXPECT_TRUE(screen.closed);
}

// Each of these titles, reused across the loop, must leave another program's uninstall key alone.
TEST_F(UninstallRunTest, AnEmptyTitleNeverDeletesTheSharedUninstallKey) {
  Register("Other Program");
  Put("C:\\Apps\\Tool\\tool.exe");
  for (const char* title : {"", "\\", "\\\\"}) {
    UninstallFromLog(kDir, title, view, prompts, errors);
    EXPECT_TRUE(Registered("Other Program")) << '"' << title << '"';
  }
}

// The read-only file stays, and so does its folder, which is therefore not empty. Each leftover is
// written to the error stream with a newline and to the temporary log with CR LF, and is named
// once in a single prompt.
TEST_F(UninstallRunTest, WhatStaysIsNamedOnStandardErrorInTheTempLogAndInOneMessage) {
  Put("C:\\Apps\\Tool\\tool.exe");
  Put("C:\\Apps\\Tool\\locked.dat");
  SetFileAttributes("C:\\Apps\\Tool\\locked.dat", faReadOnly);
  WriteLog({{"Files", "C:\\Apps\\Tool\\*.*"}});
  Run();
  const std::string expected = "not removed: C:\\Apps\\Tool\\locked.dat\nnot removed: C:\\Apps\\Tool\\\n";
  EXPECT_EQ(errors.str(), expected);
  EXPECT_THAT(ReadFile(UninstallLogPath()),
              ::testing::HasSubstr("not removed: C:\\Apps\\Tool\\locked.dat\r\n"));
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].id, kLeftBehindPrompt);
  EXPECT_NE(view.text_info2, "All Files,Folders and Icons Removed");
}

// setup started with the registered title: the session opens the uninstaller page on the
// registered folder, and Remove runs the whole removal, the running setup.exe included.
TEST_F(UninstallRunTest, SessionStartedWithTheTitleRemovesTheInstallation) {
  {
    TRegistry reg(Hive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("\\" + UninstallKeyPath(kTitle), true));
    reg.WriteString("UninstallString", std::string(kDir) + "setup.exe " + kTitle);
  }
  for (const char* name : {"setup.exe", "install.cfg", "finstall.cfg", "tool.exe"})
    Put(std::string(kDir) + name);
  Put("C:\\WINDOWS\\Start Menu\\Programs\\Tool\\Tool.lnk");
  WriteLog({{"Files", "C:\\Apps\\Tool\\*.*"},
            {"Files", "C:\\WINDOWS\\Start Menu\\Programs\\Tool\\Tool.lnk"},
            {"Folder", "C:\\WINDOWS\\Start Menu\\Programs\\Tool"}});
  SetupState state;
  test::RecordingViews screen;
  SetupSession session(state);
  session.Attach(screen.Views(prompts));
  session.UninstallRun = RunUninstall;
  session.Initialise(true, {"Tool", "1.0"});
  session.Show();
  session.Remove();
  EXPECT_FALSE(DirectoryExists(kDir));
  EXPECT_FALSE(DirectoryExists("C:\\WINDOWS\\Start Menu\\Programs\\Tool"));
  EXPECT_FALSE(Registered(kTitle));
  EXPECT_THAT(screen.log, Contains("Status Deleteing *.*"));
  EXPECT_THAT(screen.log, Contains("TextInfo2 All Files,Folders and Icons Removed"));
  EXPECT_EQ(screen.remove_caption, "Close");
  EXPECT_TRUE(screen.closed);
  EXPECT_THAT(prompts.shown, IsEmpty());
}

// An installation into C:\Apps\Tool with a manifest, where the user saved notes.txt into the
// installation folder and changed tool.ini after the installation.
class HoldingFolderTest : public UninstallRunTest {
 protected:
  // Installed files are recorded with their installed bytes before notes.txt is added and tool.ini
  // is rewritten. Both later files are then unknown to the manifest or differ from it.
  void SetUp() override {
    UninstallRunTest::SetUp();
    manifest = std::make_unique<InstallManifestWriter>(std::string(kDir) + "install.manifest");
    for (const auto& [name, content] : installed) {
      const std::string path = std::string(kDir) + name;
      Put(path, content);
      manifest->Record(path);
    }
    WriteLog({{"Files", "C:\\Apps\\Tool\\*.*"},
              {"Files", "C:\\Apps\\Tool\\doc\\*.*"},
              {"Folder", "C:\\Apps\\Tool\\doc\\"}});
    Put(std::string(kDir) + "notes.txt", user_notes);
    Put(std::string(kDir) + "tool.ini", changed_ini);
  }
  // tool.exe's literal holds NUL and 0x01, so its length of 10 is given explicitly.
  const std::vector<std::pair<std::string, std::string>> installed = {
      {"tool.exe", std::string("MZ\0\1binary", 10)},
      {"tool.ini", "[Tool]\r\nColour=1\r\n"},
      {"setup.exe", "MZ setup"},
      {"doc\\readme.txt", "read me"}};
  // Holds NUL and 0xff to prove the held copy is byte for byte. The length of 16 is needed because
  // of the embedded NUL.
  const std::string user_notes = std::string("my own notes \0\xff", 16);
  const std::string changed_ini = "[Tool]\r\nColour=2\r\n";
  // Files held from the installation folder land under the Windows temp folder, in a folder named
  // after the title, followed by the drive letter and the original path.
  const std::string held = "C:\\WINDOWS\\Temp\\tavora-kept\\Tool 1.0\\C\\Apps\\Tool\\";
  // Kept open across each test. Tests reset or replace it to close it or to rewrite it with other
  // times.
  std::unique_ptr<InstallManifestWriter> manifest;
};

// Exactly the two files the manifest cannot vouch for are held, and they are named in the error
// stream as "kept" lines. Nothing counts as not removed, because the installation folder goes
// entirely.
TEST_F(HoldingFolderTest, UserFilesAndChangedFilesAreKeptByteForByteEverythingElseGoes) {
  RemovalReport report = Run();
  EXPECT_EQ(ReadFile(held + "notes.txt"), user_notes);
  EXPECT_EQ(ReadFile(held + "tool.ini"), changed_ini);
  EXPECT_FALSE(DirectoryExists("C:\\Apps\\Tool\\"));  // the installation folder and all in it
  EXPECT_THAT(FindFiles(held + "*.*", faAnyFile), ::testing::SizeIs(2));
  EXPECT_EQ(errors.str(), "kept: C:\\Apps\\Tool\\notes.txt -> " + held +
                              "notes.txt\nkept: C:\\Apps\\Tool\\tool.ini -> " + held + "tool.ini\n");
  EXPECT_THAT(report.NotRemoved, IsEmpty());
}

// A measured file of an old time has it recorded in the manifest: a file of that
// size and time is deleted unread; one of another time is read, and deleted only when it holds
// what was installed.
TEST_F(HoldingFolderTest, SizeAndRecordedTimeVouchForAFileAnyOtherTimeIsCheckedByItsContents) {
  // Packs a DOS date-time with its time-of-day bits zero. Adding 1 moves only the two-second
  // field.
  const uint32_t year_2000 = (uint32_t{20} << 25) | (1u << 21) | (1u << 16);
  manifest = std::make_unique<InstallManifestWriter>(std::string(kDir) + "install.manifest");
  for (const auto& [name, content] : installed) {
    const std::string path = std::string(kDir) + name;
    Put(path, content);
    ASSERT_TRUE(SetFileDate(path, year_2000));
    manifest->Record(path);
  }
  // Closing the writer flushes the manifest, so it can be read below.
  manifest.reset();
  ASSERT_THAT(ReadFile(std::string(kDir) + "install.manifest"),
              ::testing::HasSubstr("\t" + std::to_string(DosDateTimeToTime(year_2000)) + "000000000\r\n"));
  // This is the same length as the installed tool.ini ("Colour=1" against "Colour=2"), so only the
  // time and the contents tell them apart.
  Put(std::string(kDir) + "tool.ini", changed_ini);                         // the same size, written now
  // The size still matches but the time no longer does, so the run reads tool.exe, finds the
  // installed bytes and deletes it.
  ASSERT_TRUE(SetFileDate(std::string(kDir) + "tool.exe", year_2000 + 1));  // touched, contents kept
  RemovalReport report = Run();
  EXPECT_EQ(ReadFile(held + "tool.ini"), changed_ini);
  EXPECT_EQ(ReadFile(held + "notes.txt"), user_notes);
  EXPECT_FALSE(FileExists(held + "tool.exe"));
  EXPECT_FALSE(DirectoryExists("C:\\Apps\\Tool\\"));
  EXPECT_THAT(report.NotRemoved, IsEmpty());
}

// A held copy already there is never overwritten. The new one gets " (2)" before its extension.
TEST_F(HoldingFolderTest, ASecondUninstallOfTheSameTitleKeepsTheFirstHeldCopy) {
  Put(held + "notes.txt", "earlier");
  Run();
  EXPECT_EQ(ReadFile(held + "notes.txt"), "earlier");
  EXPECT_EQ(ReadFile(held + "notes (2).txt"), user_notes);
}

// Called with these flags, the run only reports: the folder listing is unchanged and no holding
// folder is made. The report lists one verdict per key and folder, and a folder that stays is
// listed at each turn it comes up. NotRemoved still names each such folder once.
TEST_F(HoldingFolderTest, DryRunReportsEveryKeyAndTouchesNothing) {
  Put("C:\\WINDOWS\\TOOL.INI");
  manifest->Record("C:\\WINDOWS\\TOOL.INI");
  {
    UninstallLog log(std::string(kDir) + "uninstaller.cfg");
    for (const char* key : {"C:\\Apps\\Tool\\*.*", "C:\\Apps\\Tool\\doc\\*.*", "C:\\WINDOWS\\TOOL.INI"})
      log.Log("Files", key);
    log.Log("Folder", "C:\\Apps\\Tool\\doc\\");
    log.Log("Folder", "C:\\Apps\\Tool\\");
    log.Log("Registry", "HKEY_CURRENT_USER\\Software\\Maker\\Settings");
    log.WriteTitle(kTitle);
  }
  // doc\sub\mine.txt makes doc non-empty, and therefore also C:\Apps\Tool, so both are reported as
  // staying.
  Put("C:\\Apps\\Tool\\doc\\sub\\mine.txt");  // keeps doc, and with it the installation folder
  auto listing = [&] {
    std::vector<std::string> all;
    for (const auto& e : FindFiles("C:\\Apps\\Tool\\*.*", faAnyFile)) all.push_back(e.name);
    return all;
  };
  const auto before = listing();
  RemovalReport report = RemoveInstallation(std::string(kDir) + "uninstaller.cfg", false, true);
  EXPECT_EQ(listing(), before);
  EXPECT_FALSE(DirectoryExists("C:\\WINDOWS\\Temp\\tavora-kept"));
  std::vector<std::string> lines;
  for (const RemovalLine& l : report.Lines)
    lines.push_back(std::string(VerdictName(l.Verdict)) + " " + l.Path +
                    (l.Target.empty() ? "" : " -> " + l.Target));
  EXPECT_THAT(lines, ElementsAre("delete C:\\Apps\\Tool\\*.*",  //
                                 "keep C:\\Apps\\Tool\\notes.txt -> " + held + "notes.txt",
                                 "keep C:\\Apps\\Tool\\tool.ini -> " + held + "tool.ini",
                                 "delete C:\\Apps\\Tool\\doc\\*.*",  //
                                 "ask C:\\WINDOWS\\TOOL.INI",        //
                                 "stay C:\\Apps\\Tool\\",            //
                                 "stay C:\\Apps\\Tool\\doc\\",       //
                                 "stay C:\\WINDOWS\\",               //
                                 "stay C:\\Apps\\Tool\\doc\\",       //
                                 "stay C:\\Apps\\Tool\\",            //
                                 "delete key HKEY_CURRENT_USER\\Software\\Maker\\Settings",
                                 // The run's own files go last, the log last of all.
                                 "delete C:\\Apps\\Tool\\install.manifest",
                                 "delete C:\\Apps\\Tool\\uninstaller.cfg"));
  EXPECT_THAT(report.NotRemoved, ElementsAre("C:\\Apps\\Tool\\doc\\", "C:\\Apps\\Tool\\"));
}

// Called with these flags, no prompt is shown even for a file in the Windows folder, and the
// title's registration is left for the caller.
TEST_F(HoldingFolderTest, UndoingAnInstallationAsksNothing) {
  Put("C:\\WINDOWS\\TOOL.INI");
  manifest->Record("C:\\WINDOWS\\TOOL.INI");
  {
    UninstallLog log(std::string(kDir) + "uninstaller.cfg");
    log.Log("Files", "C:\\Apps\\Tool\\*.*");
    log.Log("Files", "C:\\WINDOWS\\TOOL.INI");
  }
  test::RecordingPrompts none;
  RemoveInstallation(std::string(kDir) + "uninstaller.cfg", true, false, &none);
  EXPECT_THAT(none.shown, IsEmpty());
  EXPECT_FALSE(FileExists("C:\\WINDOWS\\TOOL.INI"));
  EXPECT_FALSE(FileExists("C:\\Apps\\Tool\\tool.exe"));
  EXPECT_TRUE(Registered(kTitle));  // the registration is the caller's business
}

// A file of the installation replaced by a link is never taken for the file, whatever the link
// leads to: the link itself is held and what it leads to is untouched. A read-only file the
// manifest vouches for stays and is named.
TEST_F(HoldingFolderTest, ALinkIsHeldNeverFollowedAndAReadOnlyFileStays) {
  // The writer is closed before the installed files are replaced under it.
  manifest.reset();
  const std::filesystem::path outside = Root() / "outside.exe";
  // The link's target holds exactly the installed bytes, so only its being a link can make the run
  // hold it.
  std::ofstream(outside, std::ios::binary) << installed[0].second;  // the installed bytes
  std::filesystem::remove(Host(std::string(kDir) + "tool.exe"));
  std::filesystem::create_symlink(outside, Host(std::string(kDir) + "tool.exe"));
  std::filesystem::create_directory_symlink(Root(), Host(std::string(kDir) + "root"));
  // Removing the owner's write permission makes setup.exe the read-only file that stays and is
  // named.
  std::filesystem::permissions(Host(std::string(kDir) + "setup.exe"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  RemovalReport report = Run();
  EXPECT_TRUE(std::filesystem::is_symlink(Host(held + "tool.exe")));
  EXPECT_EQ(ReadFile(held + "tool.exe"), installed[0].second);
  EXPECT_TRUE(std::filesystem::is_regular_file(outside));
  EXPECT_TRUE(std::filesystem::is_symlink(Host(std::string(kDir) + "root")));  // a link to a folder stays
  EXPECT_TRUE(FileExists(std::string(kDir) + "setup.exe"));
  EXPECT_THAT(report.NotRemoved, Contains(std::string(kDir) + "setup.exe"));
  EXPECT_FALSE(FileExists(std::string(kDir) + "doc\\readme.txt"));
}

// A registration that cannot be deleted (the machine hive became unreadable) is left behind by
// name: the uninstall never reports it gone.
TEST_F(UninstallRunTest, ARegistrationThatCannotBeDeletedIsLeftBehindByName) {
  Put("C:\\Apps\\Tool\\tool.exe");
  WriteLog({{"Files", "C:\\Apps\\Tool\\*.*"}});
  std::ofstream(Environment::Current().HiveFile(Hive::LocalMachine), std::ios::app)
      << "\"Broken\"=dword:zz\r\n";
  const RemovalReport report = Run();
  EXPECT_THAT(LeftBehind(report), Contains(::testing::StartsWith("not removed: HKEY_LOCAL_MACHINE\\" +
                                                                 UninstallKeyPath(kTitle))));
  EXPECT_EQ(view.text_info2, "Some Files or Folders were not Removed");
  EXPECT_FALSE(FileExists("C:\\Apps\\Tool\\tool.exe"));
}

}  // namespace
}  // namespace tavora
