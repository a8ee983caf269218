/*
 * Checks which wizard page the screen opens on, which bar buttons are visible on each page, and
 * how Next, Back, Accept, Cancel, Decline and Finished move between pages, by clicking the buttons
 * and calling handlers directly. Start sets the restart option and creates or deletes license.txt
 * in the shared record's work folder before showing the screen. This order matters because showing
 * the screen is what picks the first page. The session's RunInstallation and ExpandDistribution
 * hooks are replaced with counting lambdas, so no real expansion or installation runs.
 */
#include <QTest>

#include "WizardFixture.h"

namespace tavora::test {
namespace {

// The field order is the order used by the brace-initialised cases below: Cancel, Decline, Accept,
// Back, Next.
struct Buttons {
  bool cancel, decline, accept, back, next;
};

// isVisible is true only when the screen itself is shown, so this is meaningful only after show().
Buttons Visible(const TDisplayScreen& s) {
  return {s.Cancel1->isVisible(), s.decline->isVisible(), s.Accept->isVisible(), s.Back1->isVisible(),
          s.Next1->isVisible()};
}

// The where label prefixes each failure, so it is clear which case and which button differ.
void ExpectButtons(const TDisplayScreen& s, Buttons want, const std::string& where) {
  const Buttons got = Visible(s);
  EXPECT_EQ(got.cancel, want.cancel) << where << ": Cancel1";
  EXPECT_EQ(got.decline, want.decline) << where << ": decline";
  EXPECT_EQ(got.accept, want.accept) << where << ": Accept";
  EXPECT_EQ(got.back, want.back) << where << ": Back1";
  EXPECT_EQ(got.next, want.next) << where << ": Next1";
}

class PageFlowTest : public WizardTest {
 protected:
  // Sets the record before show(), because the first page and the licence check are decided at
  // show time.
  std::unique_ptr<TDisplayScreen> Start(bool restart, bool licence) {
    auto screen = MakeScreen(false);
    record.ReStartOption = restart;
    ForceDirectories(record.WorkDir);
    // Written with CRLF line endings; the memo is expected to hold "Terms\nMore terms", with the
    // CRs and the final line break dropped.
    if (licence)
      WriteFile(record.WorkDir + "license.txt", "Terms\r\nMore terms\r\n");
    else
      DeleteFile(record.WorkDir + "license.txt");
    screen->show();
    return screen;
  }
};

TEST_F(PageFlowTest, StartPageFollowsRestartOptionAndLicence) {
  struct Case {
    bool restart, licence;
    int first_page, shown_page;
    Buttons buttons;
  };
  // Without restart, the first page is the licence (1), and a missing licence skips it to the
  // destination (2). With restart, the welcome page (0) opens whether or not a licence exists.
  const Case cases[] = {
      {false, false, 1, 2, {true, false, false, true, true}},  // licence page passed over
      {false, true, 1, 1, {true, true, true, false, false}},   // licence: only Cancel, Decline, Accept
      {true, false, 0, 0, {true, false, false, false, true}},  // welcome page, no Back
      {true, true, 0, 0, {true, false, false, false, true}},
  };
  for (const Case& c : cases) {
    // Reset for each case so that one case's restart flag and work folder do not leak into the
    // next.
    record = SetupState{};
    auto screen = Start(c.restart, c.licence);
    const std::string where =
        "restart " + std::to_string(c.restart) + " licence " + std::to_string(c.licence);
    EXPECT_EQ(static_cast<int>(session().FirstPage()), c.first_page) << where;
    EXPECT_EQ(session().NoLicence(), !c.licence) << where;
    EXPECT_EQ(screen->Notebook1->PageIndex(), c.shown_page) << where;
    ExpectButtons(*screen, c.buttons, where);
  }
}

TEST_F(PageFlowTest, LicenceIsLoadedLineByLine) {
  auto screen = Start(false, true);
  EXPECT_EQ(screen->LicenceMemo->toPlainText().toStdString(), "Terms\nMore terms");
}

TEST_F(PageFlowTest, BackFromPassedOverLicenceReturnsToDestination) {
  auto screen = Start(false, false);
  ASSERT_EQ(screen->Notebook1->PageIndex(), 2);
  QTest::mouseClick(screen->Back1, Qt::LeftButton);
  // The licence page being skipped makes page 2 effectively first, so Back leaves it where it is
  // even though Back is visible.
  EXPECT_EQ(screen->Notebook1->PageIndex(), 2);
  ExpectButtons(*screen, {true, false, false, true, true}, "page 2 after Back");
}

// A folder of the system is no destination: Next says why and the page stays.
TEST_F(PageFlowTest, NextKeepsTheDestinationPageOnAFolderOfTheSystem) {
  auto screen = Start(false, false);
  ASSERT_EQ(screen->Notebook1->PageIndex(), 2);
  // The ".." resolves to C:\Program Files itself, which is refused with one prompt. The real
  // subfolder that follows advances to page 3 without a second prompt.
  screen->Main_Dir->SetText("C:\\Program Files\\Tool\\..\\");
  QTest::mouseClick(screen->Next1, Qt::LeftButton);
  EXPECT_EQ(screen->Notebook1->PageIndex(), 2);
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].id, "wizard.destination-refused");
  screen->Main_Dir->SetText("C:\\Program Files\\Tool\\");
  QTest::mouseClick(screen->Next1, Qt::LeftButton);
  EXPECT_EQ(screen->Notebook1->PageIndex(), 3);
  EXPECT_EQ(prompts.shown.size(), 1u);
}

TEST_F(PageFlowTest, WelcomeNextLicenceBackAndAccept) {
  auto screen = Start(true, true);
  QTest::mouseClick(screen->Next1, Qt::LeftButton);
  EXPECT_EQ(screen->Notebook1->PageIndex(), 1);
  // Coming from the welcome page, the licence page also shows Back, unlike when it is the first
  // page.
  ExpectButtons(*screen, {true, true, true, true, false}, "licence after welcome");
  QTest::mouseClick(screen->Back1, Qt::LeftButton);
  EXPECT_EQ(screen->Notebook1->PageIndex(), 0);
  // Back never goes below the first page, even when asked directly.
  screen->Back1Click();
  EXPECT_EQ(screen->Notebook1->PageIndex(), 0);
  QTest::mouseClick(screen->Next1, Qt::LeftButton);
  QTest::mouseClick(screen->Accept, Qt::LeftButton);
  EXPECT_EQ(screen->Notebook1->PageIndex(), 2);
  ExpectButtons(*screen, {true, false, false, true, true}, "destination");
}

TEST_F(PageFlowTest, BackNeverBelowFirstPageWithoutWelcome) {
  auto screen = Start(false, true);
  screen->Back1Click();
  EXPECT_EQ(screen->Notebook1->PageIndex(), 1);
  // Accept moves to page 2, and Back from there returns to the licence page, where Back is hidden.
  screen->acceptClick();
  screen->Back1Click();
  EXPECT_EQ(screen->Notebook1->PageIndex(), 1);
  EXPECT_FALSE(screen->Back1->isVisible());
}

TEST_F(PageFlowTest, NextRunsTheInstallationOnPageFiveWithoutButtons) {
  auto screen = Start(false, false);
  record.LaunchApplication = "<InstallDir>\\bin\\tool.exe";
  screen->Main_Dir->SetText("C:\\Apps\\");
  int runs = 0;
  session().RunInstallation = [&](SetupSession&) {
    ++runs;
    EXPECT_EQ(screen->Notebook1->PageIndex(), 5);
    EXPECT_FALSE(screen->Panel1->isVisible());
  };
  QTest::mouseClick(screen->Next1, Qt::LeftButton);
  EXPECT_EQ(screen->Notebook1->PageIndex(), 3);
  QTest::mouseClick(screen->Next1, Qt::LeftButton);
  EXPECT_EQ(screen->Notebook1->PageIndex(), 4);
  QTest::mouseClick(screen->Next1, Qt::LeftButton);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(screen->Notebook1->PageIndex(), 6);
  EXPECT_FALSE(screen->Panel1->isVisible());
  // The last pages shrink the wizard panel to 440 by 230.
  EXPECT_EQ(screen->Wizard->size(), QSize(440, 230));
  EXPECT_EQ(screen->RxLabel3->Caption(), screen->TextInfo1->Caption());
  // <InstallDir> is replaced by Main_Dir without its trailing backslash: "C:\Apps\" plus
  // "\bin\tool.exe" gives "C:\Apps\bin\tool.exe", with no doubled separator.
  EXPECT_EQ(screen->LaunchItCaption(), "C:\\Apps\\bin\\tool.exe");
  // No button of the bar exists on the last pages, so nothing can start the run again.
  ExpectButtons(*screen, {false, false, false, false, false}, "finished");
}

TEST_F(PageFlowTest, InstallPageWithoutRunStaysAndIsLaidOutAboveTheBottomLine) {
  auto screen = Start(false, false);
  // No RunInstallation hook is set, so switching to Install stays on page 5.
  session().SwitchPage(WizardPage::Install);
  EXPECT_EQ(screen->Notebook1->PageIndex(), 5);
  EXPECT_EQ(screen->Wizard->size(), QSize(262, 94));
  // Centred on an 800-pixel-wide screen: 400 - 131 = 269, with the bottom edge 15 pixels above
  // TextInfo4.
  EXPECT_EQ(screen->Wizard->x(), 800 / 2 - 262 / 2);
  EXPECT_EQ(screen->Wizard->y(), screen->TextInfo4->y() - 94 - 15);
  EXPECT_EQ(screen->Shape1->BrushColor(), clLime);
  EXPECT_EQ(screen->Shape2->BrushColor(), clRed);
  EXPECT_EQ(screen->Shape3->BrushColor(), clRed);
}

TEST_F(PageFlowTest, CancelAndDeclineCloseTheScreen) {
  auto screen = Start(false, true);
  QTest::mouseClick(screen->decline, Qt::LeftButton);
  EXPECT_FALSE(screen->isVisible());
  record = SetupState{};
  screen = Start(false, false);
  QTest::mouseClick(screen->Cancel1, Qt::LeftButton);
  EXPECT_FALSE(screen->isVisible());
}

TEST_F(PageFlowTest, ClosedScreenIgnoresButtonsAndPageChanges) {
  auto screen = Start(false, false);
  // Once closed, showing the screen again does not revive it: Next leaves the page unchanged and
  // SwitchPage does not call the run hook.
  screen->close();
  screen->show();
  QTest::mouseClick(screen->Next1, Qt::LeftButton);
  EXPECT_EQ(screen->Notebook1->PageIndex(), 2);
  int runs = 0;
  session().RunInstallation = [&](SetupSession&) { ++runs; };
  session().SwitchPage(WizardPage::Install);
  EXPECT_EQ(runs, 0);
}

TEST_F(PageFlowTest, FailedExpansionSetsUpNoPageAndClosesByTimer) {
  auto screen = MakeScreen(false);
  int expansions = 0;
  session().ExpandDistribution = [&](SetupSession&) {
    ++expansions;
    return false;
  };
  screen->show();
  EXPECT_EQ(expansions, 1);
  EXPECT_TRUE(record.ExpandFailed);
  EXPECT_TRUE(screen->Timer1->isActive());
  EXPECT_EQ(screen->Timer1->interval(), 1000);
  // A failed expansion skips all page set-up, so the page stays at 0 and Back keeps its default
  // visibility.
  EXPECT_EQ(screen->Notebook1->PageIndex(), 0);
  EXPECT_TRUE(screen->Back1->isVisible());  // no page set-up ran
  // Calling the timer handler directly stands for the 1000 ms tick; it stops the timer and closes
  // the screen.
  screen->Timer1Timer();
  EXPECT_FALSE(screen->Timer1->isActive());
  EXPECT_FALSE(screen->isVisible());
}

TEST_F(PageFlowTest, FinishedWithoutFinishActionsCloses) {
  auto screen = Start(false, false);
  session().SwitchPage(WizardPage::Finished);
  QTest::mouseClick(screen->Finished1, Qt::LeftButton);
  EXPECT_FALSE(screen->isVisible());
}

TEST_F(PageFlowTest, MainDirAfterDialogEndsWithBackslash) {
  auto screen = MakeScreen(false);
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Apps\\Tool", "C:\\Apps\\Tool\\"}, {"C:\\Apps\\", "C:\\Apps\\"}, {"D:", "D:\\"}, {"", "\\"}};
  for (const auto& [name, want] : cases) {
    std::string changed = name;
    bool action = true;
    screen->Main_DirAfterDialog(changed, action);
    EXPECT_EQ(changed, want) << name;
    EXPECT_TRUE(action);
  }
}

}  // namespace
}  // namespace tavora::test
