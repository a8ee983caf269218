// The installation run and the finish actions plugged into the setup session, driven as a front
// end drives it: from the welcome page to "&Finished", and a run that stops early and is undone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/InstallStages.h"
#include "engine/SetupSession.h"
#include "engine/TitleLock.h"
#include "engine/UninstallRegistration.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "support/RecordingPrompts.h"
#include "support/RecordingViews.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

class InstallStagesTest : public test::TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    ASSERT_TRUE(SetCurrentDir("C:\\"));
    session.Attach(views.Views(prompts));
    session.Initialise(false);
    AttachInstallStages(session);
  }

  // The medium as the expansion stage leaves it in WorkDir.
  void Unpacked(const std::string& inireg) { UnpackInto(state, session, inireg); }
  // Writes the unpacked medium into the given state's WorkDir. The INIREG Count is the number of
  // newline-terminated lines in inireg, so two lines give Count=2 and an empty string gives
  // Count=0. The [Desktop] entry ticks the first and third rows, which the first test sees as
  // Start Menu and Quick Launch links and no Desktop link.
  void UnpackInto(const SetupState& state, SetupSession& session, const std::string& inireg) {
    ForceDirectories(state.WorkDir);
    WriteFile(state.WorkDir + "install.cfg",
              "[Setup Screen]\nText Line 1=Sample App\nReStart Option=1\nMain Directory=Sample\n"
              "[Desktop]\nSample,<InstallDir>\\sample.exe,X,,X,,Vellmark\n"
              "[INI\\Registry]\nCount=" +
                  std::to_string(std::count(inireg.begin(), inireg.end(), '\n')) + "\n" + inireg +
                  "[Launch Applications]\nfirst.exe=\n");
    // finstall.cfg lines end in CRLF and list only sample.exe, so the run copies that file beside
    // the setup files.
    WriteFile(state.WorkDir + "finstall.cfg", "Installation Directory\tsample.exe\r\n");
    WriteFile(state.WorkDir + "setup.exe", "MZ setup");
    WriteFile(state.WorkDir + "sample.exe", "MZ sample");
    // The launch program is a shell script that touches a file next to itself, so any trace it
    // leaves lies inside WorkDir.
    WriteFile(state.WorkDir + "first.exe", "#!/bin/sh\ntouch \"$0.ran\"\n");
    // Replaces the real expansion: the configuration is loaded from SourceDir and then from
    // WorkDir, where the files above already sit.
    session.ExpandDistribution = [](SetupSession& s) {
      s.LoadConfiguration(s.State().SourceDir);
      s.LoadConfiguration(s.State().WorkDir);
      return true;
    };
  }

  // Four Next calls lead from the welcome page to the run. The licence page is skipped because
  // WorkDir has no licence.txt, and the last Next starts the installation.
  void ClickThroughToTheRun() {
    session.Show();
    session.Next();  // licence passed over: no licence.txt
    session.Next();  // destination
    session.Next();  // shortcuts
    session.Next();  // ready: the run
  }

  // Must stay above session, which binds to it in its initialiser; members are built in
  // declaration order.
  SetupState state;
  test::RecordingViews views;
  test::RecordingPrompts prompts;
  SetupSession session{state};
};

TEST_F(InstallStagesTest, FromTheWelcomePageToFinishedInstallsAndFinishes) {
  Unpacked("INIREG 0=HKEY_LOCAL_MACHINE\\Software\\Vellmark,Sample,Version,1\n");
  const std::string work = state.WorkDir;
  ClickThroughToTheRun();
  // A run that completes lands on the Finished page with the plain completion caption, which means
  // no problems were counted.
  EXPECT_EQ(session.Page(), WizardPage::Finished);
  EXPECT_THAT(views.log, Contains("RxLabel2 Installation Completed:"));
  EXPECT_EQ(ReadFile("C:\\Program Files\\Sample\\sample.exe"), "MZ sample");
  EXPECT_TRUE(FileExists("C:\\WINDOWS\\Start Menu\\Sample.lnk"));  // the preselected rows
  EXPECT_TRUE(
      FileExists("C:\\WINDOWS\\Application Data\\Microsoft\\Internet Explorer\\Quick Launch\\Sample.lnk"));
  EXPECT_FALSE(FileExists("C:\\WINDOWS\\Desktop\\Sample.lnk"));
  EXPECT_TRUE(FileExists("C:\\Program Files\\Sample\\uninstaller.cfg"));

  // Finish runs the launch programs from WorkDir, then deletes WorkDir and closes the views. Its
  // last caption comes just before the close.
  session.Finish();
  EXPECT_TRUE(views.closed);
  EXPECT_FALSE(DirectoryExists(work));  // the launch program ran from it first (its trace went too)
  EXPECT_THAT(views.log, Contains("RxLabel2 Launching External Applications"));
  EXPECT_EQ(views.log.back(), "close");
  EXPECT_EQ(views.log[views.log.size() - 2], "RxLabel2 Install Completed");
  EXPECT_EQ(session.ExitStatus(), SetupExit::Done);
}

// After a completed run, anything passed over makes the exit status 3: a file the run could
// not copy, a launch program that failed, a restart that was refused.
TEST_F(InstallStagesTest, SomethingPassedOverAfterTheRunEndsWithProblems) {
  // One row per way a completed run can still end with problems, plus a clean row that ends Done.
  struct Case {
    const char* name;
    std::function<void(SetupState&)> before_run;
    FinishedChoice choice;
    SetupExit expected;
  } cases[] = {
      {"nothing", [](SetupState&) {}, FinishedChoice::ReturnToWindows, SetupExit::Done},
      {"a file missing from the medium",
       [this](SetupState& s) {
         WriteFile(s.WorkDir + "finstall.cfg",
                   "Installation Directory\tsample.exe\r\nInstallation Directory\tgone.dat\r\n");
       },
       FinishedChoice::ReturnToWindows, SetupExit::Problems},
      {"a launch program that fails",
       [this](SetupState& s) { WriteFile(s.WorkDir + "first.exe", "#!/bin/sh\nexit 4\n"); },
       FinishedChoice::ReturnToWindows, SetupExit::Problems},
      {"a refused restart", [](SetupState&) {}, FinishedChoice::Reboot, SetupExit::Problems},
  };
  int folder = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a state, session and screen of its own; only the prompts are shared with the
    // fixture.
    SetupState own;
    SetupSession run{own};
    test::RecordingViews screen;
    run.Attach(screen.Views(prompts));
    run.Initialise(false);
    AttachInstallStages(run);
    UnpackInto(own, run, "");
    c.before_run(own);
    run.Show();
    run.Next();  // the destination, one folder per case
    // Typed on the destination page, so the following Next takes this folder in place of the
    // default under Program Files.
    screen.SetText("C:\\Apps\\Case" + std::to_string(++folder) + "\\");
    run.Next();
    run.Next();
    run.Next();
    ASSERT_EQ(run.Page(), WizardPage::Finished);
    // Reboot is the only choice that differs. Its row expects Problems although the run itself
    // went through.
    screen.settings.Selected = c.choice;
    run.Finish();
    EXPECT_EQ(run.ExitStatus(), c.expected);
  }
}

// The first entry writes an HKCU key, and the second fails because its folder does not exist.
// Answering Yes undoes the run, so that key, the links and the folder are gone again.
TEST_F(InstallStagesTest, ARunStoppedByAnEntryThatCannotBeWrittenOffersUndoAndUndoes) {
  Unpacked(
      "INIREG 0=HKEY_CURRENT_USER\\Software\\Vellmark,Sample,Theme,Night\n"
      "INIREG 1=C:\\NoSuchFolder\\SAMPLE.INI,S,K,V\n");
  prompts.answers = {PromptAnswer::Yes};  // "Undo Changes"
  ClickThroughToTheRun();
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].id, "install.failed");
  EXPECT_THAT(prompts.shown[0].text, HasSubstr("SAMPLE.INI"));
  EXPECT_TRUE(views.closed);
  EXPECT_NE(session.Page(), WizardPage::Finished);
  EXPECT_FALSE(DirectoryExists("C:\\Program Files\\Sample"));
  EXPECT_FALSE(FileExists("C:\\WINDOWS\\Start Menu\\Sample.lnk"));
  EXPECT_FALSE(TRegistry(Hive::CurrentUser).KeyExists("\\Software\\Vellmark\\Sample"));
  EXPECT_EQ(session.ExitStatus(), SetupExit::Failed);
}

// Answering No keeps the partial install, uninstall log included, but the exit status is still
// Failed.
TEST_F(InstallStagesTest, CloseAfterAStoppedRunLeavesEverythingAsItIs) {
  Unpacked("INIREG 0=C:\\NoSuchFolder\\SAMPLE.INI,S,K,V\n");
  prompts.answers = {PromptAnswer::No};  // "Close"
  ClickThroughToTheRun();
  EXPECT_TRUE(views.closed);
  EXPECT_EQ(ReadFile("C:\\Program Files\\Sample\\sample.exe"), "MZ sample");
  EXPECT_TRUE(FileExists("C:\\Program Files\\Sample\\uninstaller.cfg"));
  EXPECT_EQ(session.ExitStatus(), SetupExit::Failed);
}

// The wizard's run and its uninstall take the title's lock too: while another run of the
// title holds it, each is refused with a message and changes nothing.
TEST_F(InstallStagesTest, AnotherRunOfTheTitleRefusesTheRunAndTheUninstall) {
  Unpacked("");
  {
    // The lock is held only inside this block, so the uninstall below takes it again.
    const TitleLock other("Sample App");
    ClickThroughToTheRun();
  }
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].id, "install.refused");
  EXPECT_THAT(prompts.shown[0].text, HasSubstr("Another installation or removal of \"Sample App\""));
  EXPECT_TRUE(views.closed);
  EXPECT_FALSE(DirectoryExists("C:\\Program Files\\Sample"));
  EXPECT_EQ(session.ExitStatus(), SetupExit::Failed);

  SetupState uninstall_state;
  SetupSession uninstall{uninstall_state};
  test::RecordingViews uninstall_views;
  bool ran = false;
  AttachUninstallStage(uninstall, [&ran](SetupSession&) { ran = true; });
  // The title here comes from the start-up arguments.
  uninstall.StartUp({"Sample", "App"});
  uninstall.Attach(uninstall_views.Views(prompts));
  uninstall.Show();
  // The lock is taken with the title in capitals and still refuses the uninstall, so the title is
  // matched without regard to case.
  const TitleLock other("SAMPLE APP");
  uninstall.UninstallRun(uninstall);
  EXPECT_FALSE(ran);
  EXPECT_EQ(prompts.shown.back().id, "uninstall.refused");
  EXPECT_EQ(uninstall.ExitStatus(), SetupExit::Failed);
}

}  // namespace
}  // namespace tavora
