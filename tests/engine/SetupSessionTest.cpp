// The setup session driven as a front end drives it, with recording views and scripted prompts:
// the pages it opens in order, the texts it sets, the questions it asks. No toolkit is involved.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "engine/DestinationCheck.h"
#include "engine/RunMode.h"
#include "engine/SetupSession.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "support/RecordingPrompts.h"
#include "support/RecordingViews.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

using ::testing::ElementsAre;

// One install.cfg: a title line, the program to launch, the folder under Program Files, and one
// desktop item whose comma fields give its name, its target, three shortcut marks (X, empty, X)
// and a folder.
constexpr const char* kSampleConfig =
    "[Setup Screen]\n"
    "Text Line 1=Sample App\n"
    "Launch Application=<InstallDir>\\sample.exe\n"
    "Main Directory=Sample\n"
    "[Desktop]\n"
    "Sample,<InstallDir>\\sample.exe,X,,X,,Vellmark\n";

// Each test gets a session bound to its own state, recording views and scripted prompts; tests
// that need a second run build their own.
class SetupSessionTest : public test::TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    // Views are attached before any Initialise or Show, so every page change is recorded.
    session.Attach(views.Views(prompts));
  }

  // An expansion stage that finds the medium already unpacked into WorkDir: it loads the
  // configuration from the medium's folder and then from WorkDir, as the real stage does.
  void ExpandFrom(const std::string& config, bool licence) {
    // These files go into state.WorkDir, so each test calls Initialise before this.
    ForceDirectories(state.WorkDir);
    WriteFile(state.WorkDir + "install.cfg", config);
    WriteFile(state.WorkDir + "finstall.cfg", "Installation Directory\tsample.exe\r\n");
    if (licence) WriteFile(state.WorkDir + "license.txt", "Terms\r\nMore terms\r\n");
    // Replaces the session's expansion step; returning true reports success, and the count shows
    // how often it ran.
    session.ExpandDistribution = [this](SetupSession& s) {
      ++expansions;
      // WorkDir is loaded last, so its install.cfg settles any value that both folders give.
      s.LoadConfiguration(s.State().SourceDir);
      s.LoadConfiguration(s.State().WorkDir);
      return true;
    };
  }

  void Register(const std::string& title, const std::string& uninstall_string) {
    TRegistry registry(Hive::LocalMachine);
    ASSERT_TRUE(registry.OpenKey(std::string(kUninstallKeyPrefix) + title, true));
    registry.WriteString("UninstallString", uninstall_string);
  }

  // The log from its first line that starts with from.
  std::vector<std::string> LogFrom(const std::string& from) const {
    auto it = std::find_if(views.log.begin(), views.log.end(),
                           [&](const std::string& line) { return line.starts_with(from); });
    return {it, views.log.end()};
  }

  SetupState state;
  test::RecordingViews views;
  test::RecordingPrompts prompts;
  // Declared after state because it holds a reference to it, and members are built in declaration
  // order.
  SetupSession session{state};
  int expansions = 0;
};

TEST_F(SetupSessionTest, InstallModeRunsFromWelcomeToFinished) {
  ASSERT_TRUE(SetCurrentDir("C:\\"));
  session.Initialise(false);
  // substr(15) drops the 15-character "[Setup Screen]\n" header of the sample, so ReStart Option=1
  // and the sample's lines share one section.
  ExpandFrom("[Setup Screen]\nReStart Option=1\n" + std::string(kSampleConfig).substr(15), true);
  int runs = 0;
  // Runs when the Install page opens: lamp 1 is lime and lamps 2 and 3 are red while installing;
  // the caption set here shows in the log.
  session.RunInstallation = [&](SetupSession& s) {
    ++runs;
    EXPECT_EQ(s.Page(), WizardPage::Install);
    EXPECT_EQ(views.lamps[1], static_cast<int>(clLime));
    EXPECT_EQ(views.lamps[2], static_cast<int>(clRed));
    EXPECT_EQ(views.lamps[3], static_cast<int>(clRed));
    s.Views().Install->SetDest1Caption("Installing : sample.exe");
  };

  // Show expands once, loads the licence lines, starts the logo and resolves <InstallDir> in the
  // launch line to the destination under Program Files.
  session.Show();
  EXPECT_EQ(expansions, 1);
  EXPECT_FALSE(state.ExpandFailed);
  EXPECT_EQ(session.FirstPage(), WizardPage::Welcome);
  EXPECT_FALSE(session.NoLicence());
  EXPECT_THAT(views.licence, ElementsAre("Terms", "More terms"));
  EXPECT_TRUE(views.logo_started);
  EXPECT_EQ(state.TargetFiles, StringList{"C:\\Program Files\\Sample\\sample.exe"});

  // Next to Licence, Back to Welcome, a second Back that does nothing, Next to Licence, Accept to
  // Destination, then Next to Shortcuts, to ReadyToInstall and to Install, which runs the
  // installation and moves on to Finished.
  session.Next();
  session.Back();
  session.Back();  // never below the first page
  session.Next();
  session.Accept();
  session.Next();
  session.Next();
  session.Next();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(session.Page(), WizardPage::Finished);
  // Each opened page logs its name, then the default button bar, then the bar that page sets; the
  // ignored Back on Welcome adds nothing.
  EXPECT_THAT(
      LogFrom("page"),
      ElementsAre("page Welcome", "buttons Back1 Next1", "buttons Next1",  // no Back on the first page
                  "page Licence", "buttons Back1 Next1", "buttons Back1 decline Accept",   //
                  "page Welcome", "buttons Back1 Next1", "buttons Next1",                  //
                  "page Licence", "buttons Back1 Next1", "buttons Back1 decline Accept",   //
                  "page Destination", "buttons Back1 Next1",                               //
                  "page Shortcuts", "buttons Back1 Next1",                                 //
                  "page ReadyToInstall", "buttons Back1 Next1",                            //
                  "page Install", "buttons Back1 Next1", "Dest1 Installing : sample.exe",  //
                  "page Finished", "buttons Back1 Next1", "RxLabel3 Sample App",
                  "LaunchIt C:\\Program Files\\Sample\\sample.exe"));
  // The last pages have no button bar: its buttons do nothing there.
  const size_t logged = views.log.size();
  // Each of these calls is ignored on the Finished page, so the log does not grow.
  session.Next();
  session.Back();
  session.Accept();
  session.Cancel();
  EXPECT_EQ(session.Page(), WizardPage::Finished);
  EXPECT_EQ(views.log.size(), logged);
  // The shortcut rows and the summary, built as the shortcut page opened.
  EXPECT_THAT(views.rows, ElementsAre("Sample|StartMenu|" + state.WorkDir + "sample.exe|X",
                                      "Sample|Desktop|" + state.WorkDir + "sample.exe|",
                                      "Sample|Quick Launch|" + state.WorkDir + "sample.exe|X"));
  EXPECT_TRUE(views.checkboxes);
  // The summary names the destination and then the desktop item's folder field with the item's
  // name.
  EXPECT_THAT(views.memo3,
              ElementsAre("Install To: C:\\Program Files\\Sample\\", "", "Folders:", "Vellmark: Sample"));
  // A run without problems asks nothing.
  EXPECT_TRUE(prompts.shown.empty());

  // Finish closes the views and marks the session closed.
  session.Finish();
  EXPECT_TRUE(views.closed);
  EXPECT_TRUE(session.Closed());
}

TEST_F(SetupSessionTest, MissingLicenceIsPassedOverAndBackReturnsThere) {
  session.Initialise(false);
  ExpandFrom(kSampleConfig, false);
  session.Show();
  // The licence page still counts as the first page, though it is passed over.
  EXPECT_EQ(session.FirstPage(), WizardPage::Licence);
  EXPECT_TRUE(session.NoLicence());
  // Show has moved past the missing licence straight to Destination.
  EXPECT_EQ(session.Page(), WizardPage::Destination);
  EXPECT_TRUE(views.buttons.Back1);
  EXPECT_FALSE(views.buttons.decline);
  session.Back();  // the licence page opens and passes straight on again
  EXPECT_EQ(session.Page(), WizardPage::Destination);
  // The licence page opens each time and is left at once, which leaves its button bar in the log.
  EXPECT_THAT(LogFrom("page"),
              ElementsAre("page Licence", "buttons Back1 Next1", "buttons Back1 decline Accept",
                          "page Destination", "buttons Back1 Next1",  //
                          "page Licence", "buttons Back1 Next1", "buttons Back1 decline Accept",
                          "page Destination", "buttons Back1 Next1"));
}

// Next on the destination page moves on only to a folder the installation can have as its own;
// a folder of the system (after ".."), a relative one, a file, a name or length Windows refuses,
// a folder that cannot be made keep the page, with the reason. A folder the user types on a
// drive outside the root is the user's choice.
TEST_F(SetupSessionTest, DestinationPageKeepsAFolderTheInstallationCannotUse) {
  session.Initialise(false);
  ExpandFrom(kSampleConfig, false);
  WriteFile("C:\\notadir.txt", "x");
  // 8 + 240 + 1 characters; without its trailing backslash that is 248, one more than the limit
  // the reason names.
  const std::string too_long = "C:\\Apps\\" + std::string(240, 'a') + "\\";
  // Exactly kMaxFolderPath characters without its trailing backslash: the longest folder accepted.
  const std::string longest = "C:\\Apps\\" + std::string(kMaxFolderPath - 8, 'a') + "\\";
  session.Show();
  ASSERT_EQ(session.Page(), WizardPage::Destination);
  struct Case {
    const char* folder;
    const char* reason;  // "" when the page moves on
  } cases[] = {
      {"C:\\", "a folder of the system"},
      {"C:\\Program Files\\Sample\\..\\", "a folder of the system"},
      {"C:\\WINDOWS\\System32\\", "a folder of the system"},
      {"C:\\WINDOWS\\Temp\\", "a folder of the system"},
      {"C:\\Program Files\\Common Files\\", "a folder of the system"},
      {"C:\\WINDOWS\\Start Menu\\", "a folder of the system"},
      {"C:\\WINDOWS\\Desktop\\", "a folder of the system"},
      {"Z:\\", "a folder of the system"},
      {"Sample\\", "not a full path"},
      {"", "no installation folder"},
      {"C:\\notadir.txt", "C:\\notadir.txt is a file, not a folder"},
      {"C:\\notadir.txt\\Sample\\", "C:\\notadir.txt is a file, so no folder can be made in it"},
      {"C:\\Apps\\a|b\\", "\"a|b\" is a name Windows does not accept"},
      {"C:\\Apps\\CON\\", "\"CON\" is a name Windows does not accept"},
      {"C:\\Apps\\Sample.\\", "\"Sample.\" is a name Windows does not accept"},
      {too_long.c_str(), "is too long: 248 characters, where Windows takes 247 at most"},
      {"Q:\\Apps\\", "drive Q: does not exist"},
      {"Z:\\proc\\Sample\\", "no folder can be created in Z:\\proc"},
      {"Z:\\proc\\", "Z:\\proc cannot be written"},
      {longest.c_str(), ""},
      {"Z:\\opt\\sample\\", ""},
      {"C:\\Program Files\\Sample\\", ""},
  };
  // Each case types a folder and presses Next; an accepted folder reaches Shortcuts with no
  // prompt, and Back returns for the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // Prompts are cleared so that each case counts only its own.
    prompts.shown.clear();
    views.SetText(c.folder);
    session.Next();
    if (*c.reason == '\0') {
      EXPECT_EQ(session.Page(), WizardPage::Shortcuts);
      EXPECT_TRUE(prompts.shown.empty());
      session.Back();
      continue;
    }
    EXPECT_EQ(session.Page(), WizardPage::Destination);
    // A refused folder gives exactly one prompt, whose text holds the reason.
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].id, "wizard.destination-refused");
    EXPECT_THAT(prompts.shown[0].text, ::testing::HasSubstr(c.reason));
  }
}

// Runs once declining the licence and once cancelling, each with a fresh state and screen.
TEST_F(SetupSessionTest, DeclineAndCancelCloseAndNothingRunsAfterwards) {
  for (bool decline : {true, false}) {
    SCOPED_TRACE(decline);
    SetupState own;
    test::RecordingViews screen;
    SetupSession run(own);
    run.Attach(screen.Views(prompts));
    run.Initialise(false);
    ForceDirectories(own.WorkDir);
    // A licence in WorkDir makes Show stop on the Licence page.
    WriteFile(own.WorkDir + "license.txt", "Terms\n");
    int runs = 0;
    run.RunInstallation = [&](SetupSession&) { ++runs; };
    run.Show();
    ASSERT_EQ(run.Page(), WizardPage::Licence);
    if (decline)
      run.Decline();
    else
      run.Cancel();
    EXPECT_TRUE(screen.closed);
    // After closing, Accept, Next and even a direct SwitchPage all leave the Licence page, and the
    // installation never runs.
    run.Accept();
    run.Next();
    run.SwitchPage(WizardPage::Install);
    EXPECT_EQ(run.Page(), WizardPage::Licence);
    EXPECT_EQ(runs, 0);
    // Both ways out end as Cancelled.
    EXPECT_EQ(run.ExitStatus(), SetupExit::Cancelled);
  }
}

// Closing the window is the user leaving: cancelled on the wizard's pages; on the uninstaller
// page only once the user agrees to leave without uninstalling, and then with nothing removed.
TEST_F(SetupSessionTest, ClosingTheWindowCancelsAndTheUninstallerAsksFirst) {
  {
    SetupState own;
    test::RecordingViews screen;
    SetupSession run(own);
    run.Attach(screen.Views(prompts));
    run.Initialise(false);
    run.Show();
    // With no licence, Show stops on Destination.
    ASSERT_EQ(run.Page(), WizardPage::Destination);
    // On a wizard page closing is allowed at once, without a question.
    EXPECT_TRUE(run.CloseRequested());
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(run.ExitStatus(), SetupExit::Cancelled);
  }
  Register("Sample App", "C:\\Apps\\Sample\\setup.exe Sample App");
  ForceDirectories("C:\\Apps\\Sample");
  // Uninstall mode with the title split over two arguments and found through its registration.
  session.Initialise(true, {"Sample", "App"});
  int runs = 0;
  session.UninstallRun = [&](SetupSession&) { ++runs; };
  session.Show();
  // The first leave question is answered No, the second Yes.
  prompts.answers = {PromptAnswer::No, PromptAnswer::Yes};
  EXPECT_FALSE(session.CloseRequested());  // stays, and Start Uninstall still works
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].id, "uninstall.leave");
  EXPECT_EQ(prompts.shown[0].text, "Leave without uninstalling Sample App?\nNothing has been removed.");
  // The second request, answered Yes, closes with nothing run.
  EXPECT_TRUE(session.CloseRequested());
  EXPECT_EQ(session.ExitStatus(), SetupExit::Cancelled);
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(session.Closed());
}

// Once Start Uninstall is pressed the run closes the window itself, without a question.
TEST_F(SetupSessionTest, TheUninstallRunClosesWithoutAQuestion) {
  Register("Sample App", "C:\\Apps\\Sample\\setup.exe Sample App");
  ForceDirectories("C:\\Apps\\Sample");
  session.Initialise(true, {"Sample", "App"});
  bool closed = false;
  // Records whether a close requested from inside the run is allowed.
  session.UninstallRun = [&](SetupSession& s) { closed = s.CloseRequested(); };
  session.Show();
  // Remove starts the uninstall run.
  session.Remove();
  EXPECT_TRUE(closed);
  // No leave question was shown.
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(SetupSessionTest, FailedExpansionSetsUpNoPageAndClosesAfterADelay) {
  session.Initialise(false);
  // An expansion that fails without throwing.
  session.ExpandDistribution = [](SetupSession&) { return false; };
  session.Show();
  EXPECT_TRUE(state.ExpandFailed);
  // Only the delayed close is logged; no page was opened.
  EXPECT_THAT(views.log, ElementsAre("close after delay"));
  EXPECT_FALSE(views.logo_started);
  EXPECT_EQ(session.ExitStatus(), SetupExit::Failed);
}

TEST_F(SetupSessionTest, FailureDuringTheShowIsReportedAndEndsIt) {
  SetupState own;
  test::RecordingViews screen;
  SetupSession run(own);
  run.Attach(screen.Views(prompts));
  run.Initialise(false);
  ForceDirectories(own.WorkDir);
  // A step that fails with an error (a missing volume, here).
  run.ExpandDistribution = [](SetupSession&) -> bool {
    // Show catches the error, reports it once as wizard.error and sets up no page.
    throw PlatformError("Cannot open file C:\\disk.001", "No such file or directory", ENOENT);
  };
  run.Show();
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].id, "wizard.error");
  EXPECT_TRUE(screen.log.empty());  // no page was set up
  EXPECT_EQ(run.ExitStatus(), SetupExit::Failed);
}

TEST_F(SetupSessionTest, StartUpChoosesTheModeAndTheFolder) {
  Register("Sample App", "C:\\Apps\\Sample\\setup.exe Sample App");
  ForceDirectories("C:\\Apps\\Sample");
  ForceDirectories("C:\\Media");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* start_dir;
    bool uninstall;
    const char* source_dir;
  } cases[] = {
      {"medium", {}, "C:\\Media", false, "C:\\Media\\"},
      {"registered title in two words", {"Sample", "App"}, "C:\\Media", true, "C:\\Apps\\Sample\\"},
      {"title without registration", {"Gone"}, "C:\\Media", true, "C:\\Media\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SetCurrentDir(c.start_dir));
    SetupState own;
    SetupSession run(own);
    // StartUp chooses the mode from the arguments and the start folder, and then initialises the
    // state.
    run.StartUp(c.arguments);
    EXPECT_EQ(run.UninstallMode(), c.uninstall);
    // A registered title makes its installation folder the source; an unregistered one leaves the
    // start folder, though the mode is still uninstall.
    EXPECT_EQ(own.SourceDir, c.source_dir);
    // The mode is chosen before the state is initialised, so SegTempDir follows it.
    EXPECT_EQ(own.SegTempDir, c.uninstall ? own.SourceDir : "C:\\WINDOWS\\Temp\\");
    EXPECT_STREQ(run.ApplicationTitle(), c.uninstall ? "Tavora - Uninstaller" : "Tavora");
  }
  // The uninstall log in the folder started from also means uninstall mode.
  WriteProfileString("C:\\Apps\\Sample\\uninstaller.cfg", "Name", "Title", "Sample App");
  // The uninstall log written above, with a title under [Name], lies in the folder started from,
  // and no arguments follow.
  ASSERT_TRUE(SetCurrentDir("C:\\Apps\\Sample"));
  SetupState own;
  SetupSession run(own);
  run.StartUp({});
  EXPECT_TRUE(run.UninstallMode());
}

TEST_F(SetupSessionTest, UninstallModeWithRegistrationLoadsBothFolders) {
  Register("Sample App", "C:\\Apps\\Sample\\setup.exe Sample App");
  ForceDirectories("C:\\Apps\\Sample");
  // Both folders hold an install.cfg with a different second title line, which shows which load
  // comes last.
  WriteFile("C:\\Apps\\Sample\\install.cfg", "[Setup Screen]\nText Line 2=Installed Maker\n");
  ASSERT_TRUE(SetCurrentDir("C:\\"));
  WriteFile("C:\\install.cfg", "[Setup Screen]\nText Line 2=Medium Maker\n");
  session.Initialise(true, {"Sample", "App"});
  session.Show();
  EXPECT_EQ(session.Page(), WizardPage::Uninstaller);
  EXPECT_EQ(session.UninstallDir(), "C:\\Apps\\Sample\\");
  EXPECT_EQ(session.UninstallTitle(), "Sample App");
  // The settings are shown twice: once from the start folder, and again from the installation's
  // folder after the Uninstaller page opens.
  EXPECT_THAT(views.log, ElementsAre("settings Tavora | C:\\Program Files\\Tavora\\",  // from SourceDir
                                     "page Uninstaller", "buttons Back1 Next1", "TextInfo1 Sample App",
                                     "TextInfo4 Tavora Uninstaller | Vellmark.",
                                     // from the installation's folder: its own title lines
                                     "settings Tavora | C:\\Program Files\\Tavora\\"));
  // The later load wins: the second title line is the installed one.
  EXPECT_EQ(views.settings.TitleLines[1].Caption, "Installed Maker");
  EXPECT_EQ(views.remove_caption, "Start &Uninstall");
  int runs = 0;
  session.UninstallRun = [&](SetupSession& s) {
    ++runs;
    EXPECT_EQ(s.UninstallDir(), "C:\\Apps\\Sample\\");
  };
  session.Remove();
  // Remove ran the uninstall once with the installation's folder; the hook does not close, so the
  // window stays open.
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(views.closed);
}

TEST_F(SetupSessionTest, UninstallModeWithoutInformationOffersOnlyExit) {
  ASSERT_TRUE(SetCurrentDir("C:\\"));
  // No arguments and no uninstall log in C:\, so there is nothing to uninstall.
  session.Initialise(true);
  int runs = 0;
  session.UninstallRun = [&](SetupSession&) { ++runs; };
  session.Show();
  // The uninstall folder falls back to the start folder, and the title stays empty.
  EXPECT_EQ(session.UninstallDir(), "C:\\");
  EXPECT_EQ(session.UninstallTitle(), "");
  // The page is built and then changed to say no information was found; the remove button becomes
  // an exit.
  EXPECT_THAT(LogFrom("page"), ElementsAre("page Uninstaller", "buttons Back1 Next1", "TextInfo1 ",
                                           "TextInfo4 Tavora Uninstaller | Vellmark.",
                                           "TextInfo1 No Uninstall Information Found!!", "Remove EXIT",
                                           "Remove hint No Uninstall Info. Click here to Exit."));
  // The exit button closes without running anything.
  session.Remove();
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(views.closed);
  EXPECT_EQ(session.ExitStatus(), SetupExit::Failed);  // there was nothing to uninstall
}

TEST_F(SetupSessionTest, UninstallModeFromTheInstallationFolderReadsTheTitleFromTheLog) {
  ForceDirectories("C:\\Apps\\Tool");
  WriteProfileString("C:\\Apps\\Tool\\uninstaller.cfg", "Name", "Title", "Tool Suite");
  ASSERT_TRUE(SetCurrentDir("C:\\Apps\\Tool"));
  // No arguments; the log in the start folder gives uninstall mode.
  session.StartUp({});
  session.Show();
  EXPECT_EQ(session.UninstallDir(), "C:\\Apps\\Tool\\");
  // The title comes from the Title key under [Name] in that log.
  EXPECT_EQ(session.UninstallTitle(), "Tool Suite");
  EXPECT_EQ(views.TitleCaption(1), "Tavora");  // the load from the folder set the title lines again
}

TEST_F(SetupSessionTest, NewDestinationFolderIsCreatedOnlyWhenTheUserAgrees) {
  session.Initialise(false);
  // The first question is answered No, the second Yes.
  prompts.answers = {PromptAnswer::No, PromptAnswer::Yes};
  // Declined: false, and no folder is made.
  EXPECT_FALSE(session.CreateChosenFolder("C:\\New\\Folder"));
  EXPECT_FALSE(DirectoryExists("C:\\New\\Folder"));
  EXPECT_TRUE(session.CreateChosenFolder("C:\\New\\Folder"));
  EXPECT_TRUE(DirectoryExists("C:\\New\\Folder"));
  // The question is asked on each call.
  ASSERT_EQ(prompts.shown.size(), 2u);
  EXPECT_EQ(prompts.shown[0].id, "wizard.create-folder");
  EXPECT_EQ(prompts.shown[0].text, "The folder C:\\New\\Folder does not exist.\nCreate it?");

  // The dialog's answer always ends in a backslash.
  const std::pair<std::string, std::string> names[] = {
      {"C:\\Apps\\Tool", "C:\\Apps\\Tool\\"}, {"C:\\Apps\\", "C:\\Apps\\"}, {"D:", "D:\\"}, {"", "\\"}};
  for (const auto& [name, want] : names) {
    std::string changed = name;
    bool action = true;
    // FolderChosen adds a backslash where one is missing and leaves action true: "D:" becomes
    // "D:\" and an empty name becomes "\".
    session.FolderChosen(changed, action);
    EXPECT_EQ(changed, want) << name;
    EXPECT_TRUE(action);
  }
}

TEST_F(SetupSessionTest, ReadingAConfigurationChangesNoRecord) {
  ForceDirectories("C:\\Dist");
  WriteFile("C:\\Dist\\install.cfg", kSampleConfig);
  // Global is reset, so any write during the read would show in it.
  Global = SetupState{};
  // ReadConfiguration returns the values read from the install.cfg in the given folder, starting
  // from the design's title lines.
  const Configuration config = ReadConfiguration("C:\\Dist\\", DesignTitleLines());
  EXPECT_EQ(config.TitleLines[0].Caption, "Sample App");
  // Main Directory=Sample is placed under Program Files, without a trailing backslash.
  EXPECT_EQ(config.Destination.Folder, "C:\\Program Files\\Sample");
  EXPECT_THAT(config.DesktopItems, ElementsAre("Sample,<InstallDir>\\sample.exe,X,,X,,Vellmark"));
  // The global state's lists stay empty: reading returns values and records nothing.
  EXPECT_TRUE(Global.DesktopItems.empty());
  EXPECT_TRUE(Global.LaunchApplication.empty());
}

}  // namespace
}  // namespace tavora

namespace tavora {
namespace {

// The title already installed in the folder chosen: Repair, Reinstall or Cancel, asked once the
// destination is accepted; another folder is no question.
TEST_F(SetupSessionTest, TitleInstalledInTheChosenFolderAsksRepairReinstallOrCancel) {
  session.Initialise(false);
  ExpandFrom(kSampleConfig, false);
  // The title is registered as installed in C:\Program Files\Sample.
  Register("Sample App", "C:\\Program Files\\Sample\\setup.exe Sample App");
  session.Show();
  ASSERT_EQ(session.Page(), WizardPage::Destination);
  struct Case {
    const char* folder;
    std::vector<PromptAnswer> answers;  // Yes takes the first choice, No the last
    bool asked;
    WizardPage page;
    bool repair;
  } cases[] = {
      {"C:\\Program Files\\Sample\\", {PromptAnswer::Yes}, true, WizardPage::Shortcuts, true},
      {"c:\\program files\\SAMPLE", {PromptAnswer::No}, true, WizardPage::Destination, false},
      {"C:\\Other\\Sample\\", {}, false, WizardPage::Shortcuts, false},
  };
  // Case one picks Repair; case two, in another case and without a backslash, is still the same
  // folder, and Cancel keeps the page; case three is another folder and asks nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    prompts.shown.clear();
    prompts.answers.assign(c.answers.begin(), c.answers.end());
    views.SetText(c.folder);
    session.Next();
    EXPECT_EQ(session.Page(), c.page);
    // RepairRun is true only after Repair was chosen.
    EXPECT_EQ(session.RepairRun(), c.repair);
    ASSERT_EQ(prompts.shown.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(prompts.shown[0].id, kAlreadyInstalledPrompt);
      EXPECT_THAT(prompts.shown[0].text, ::testing::HasSubstr("Sample App is already installed in"));
    }
    // Back from Shortcuts restores the Destination page for the next case.
    if (session.Page() == WizardPage::Shortcuts) session.Back();
  }
  // Decided beforehand (tavora's options): never asked.
  prompts.shown.clear();
  // A choice made beforehand is used without asking; Reinstall leaves RepairRun false.
  session.SetExistingInstallChoice(ExistingInstallChoice::Reinstall);
  views.SetText("C:\\Program Files\\Sample\\");
  session.Next();
  EXPECT_EQ(session.Page(), WizardPage::Shortcuts);
  EXPECT_FALSE(session.RepairRun());
  EXPECT_TRUE(prompts.shown.empty());
}

// Answers fill the pages as they open; the choices the pages then hold are what a recording
// writes, and reading that back gives the same answers.
TEST_F(SetupSessionTest, AnswersFillThePagesAndTheRecordReadsBackTheSame) {
  session.Initialise(false);
  ExpandFrom(kSampleConfig, false);
  // Keys are matched regardless of case, so sample|startmenu names the Sample|StartMenu row;
  // FolderDesktop=1 sets the desktop folder box, and Finish=launch checks the launch option.
  InstallAnswers given = ParseInstallAnswers(
      "[Installation]\r\nDestination=C:\\Games\\Sample\\\r\nFolderDesktop=1\r\nFinish=launch\r\n"
      "[Shortcuts]\r\nsample|startmenu=0\r\nSample|Desktop=1\r\n");
  session.UseAnswers(given);
  const std::filesystem::path record = Root() / "answers.ini";
  // The choices are written to this file when the run finishes.
  session.RecordAnswersTo(record);
  // An installation that does nothing, so the pages can be run through.
  session.RunInstallation = [](SetupSession&) {};
  session.Show();
  // The destination answer fills the folder field and moves the target files with it.
  EXPECT_EQ(views.Text(), "C:\\Games\\Sample\\");
  EXPECT_EQ(state.TargetFiles, StringList{"C:\\Games\\Sample\\sample.exe"});
  // Opens Shortcuts, where the rows are built with the answers applied.
  session.Next();
  // The rows the answers name as they say; Quick Launch, not named, as preselected.
  EXPECT_THAT(views.rows, ElementsAre("Sample|StartMenu|" + state.WorkDir + "sample.exe|",
                                      "Sample|Desktop|" + state.WorkDir + "sample.exe|X",
                                      "Sample|Quick Launch|" + state.WorkDir + "sample.exe|X"));
  // The start-menu folder box ends unchecked and the desktop one checked.
  EXPECT_FALSE(views.check_box1);
  EXPECT_TRUE(views.check_box2);
  // ReadyToInstall, then Install, which runs the empty installation and moves on to Finished.
  session.Next();
  session.Next();
  ASSERT_EQ(session.Page(), WizardPage::Finished);
  EXPECT_TRUE(views.LaunchItOptionChecked());
  session.Finish();
  // The record holds the title from the configuration and every row in the rows' own case, the
  // unnamed Quick Launch row included.
  const InstallAnswers recorded = ReadInstallAnswers(record);
  EXPECT_EQ(recorded.Title, "Sample App");
  EXPECT_EQ(recorded.Destination, "C:\\Games\\Sample\\");
  EXPECT_EQ(recorded.FolderStartMenu, false);
  EXPECT_EQ(recorded.FolderDesktop, true);
  EXPECT_EQ(recorded.Finish, FinishedChoice::LaunchItOption);
  EXPECT_THAT(recorded.Rows, ElementsAre(std::pair<std::string, bool>{"Sample|StartMenu", false},
                                         std::pair<std::string, bool>{"Sample|Desktop", true},
                                         std::pair<std::string, bool>{"Sample|Quick Launch", true}));
}

// Each bad value throws a PlatformError naming its key or line.
TEST(InstallAnswersTest, BadValuesAreRefusedNamingTheKey) {
  const struct {
    const char* text;
    const char* names;
  } cases[] = {
      {"[Installation]\nFolderDesktop=yes\n", "FolderDesktop=yes"},
      {"[Installation]\nFinish=reboot\n", "Finish=reboot"},
      {"[Installation]\nDestination=Games\\Sample\n", "Destination=Games\\Sample"},
      {"[Shortcuts]\nSample=1\n", "Sample"},
      {"[Shortcuts]\nSample|Desktop=2\n", "Sample|Desktop=2"},
  };
  // "yes" is no boolean, reboot is no finish choice, a destination must be a full path, a shortcut
  // key needs a place after '|', and 2 is no row value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseInstallAnswers(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const PlatformError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.names));
    }
  }
  // Empty text is accepted and gives no rows.
  EXPECT_TRUE(ParseInstallAnswers("").Rows.empty());
}

}  // namespace
}  // namespace tavora
