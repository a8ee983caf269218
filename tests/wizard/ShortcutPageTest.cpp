/*
 * Tests the wizard's shortcuts page. The fixture makes an install-mode screen with two desktop
 * entries and a destination, shows it and enters the Shortcuts page. Each test then reads the
 * list's rows, ticks and icons, or the summary memo. The list is built each time the page is
 * entered, so tests that change the record or the files leave the page and come back before they
 * check.
 */
#include <QTest>

#include "WizardFixture.h"
#include "platform/SmallIcons.h"
#include "wizard/SmallIconList.h"

namespace tavora::test {
namespace {

class ShortcutPageTest : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    screen = MakeScreen(false);
    // Editor's three tick fields read "X", "" and "X", so its rows tick StartMenu and Quick
    // Launch; Notes uses small x, so none of its rows tick; the last field is the folder shown in
    // the summary.
    record.DesktopItems = {"Editor,<InstallDir>\\edit.exe,X,,X,,Tools\\Edit", "Notes,readme.txt,x,x,x,,Docs"};
    // The trailing backslash shows up as it stands in the summary's "Install To: C:\Apps\" line.
    screen->Main_Dir->SetText("C:\\Apps\\");
    screen->show();
    session().SwitchPage(WizardPage::Shortcuts);
  }

  // Splits the memo on newlines, so a blank memo line becomes an empty string in the vector.
  std::vector<std::string> Summary() const {
    std::vector<std::string> lines;
    for (const QString& line : screen->Memo3->toPlainText().split('\n')) lines.push_back(line.toStdString());
    return lines;
  }

  std::vector<bool> Ticks() const {
    std::vector<bool> ticks;
    for (int row = 0; row < screen->ListView1->RowCount(); ++row)
      ticks.push_back(screen->ListView1->RowChecked(row));
    return ticks;
  }

  // Made in SetUp; as a member of the derived fixture it is destroyed before the base fixture's
  // sessions.
  std::unique_ptr<TDisplayScreen> screen;
};

TEST_F(ShortcutPageTest, ThreeRowsPerEntryWithTicksFromExactX) {
  // Two entries times three places gives six rows, in entry order.
  ASSERT_EQ(screen->ListView1->RowCount(), 6);
  const char* where[] = {"StartMenu", "Desktop", "Quick Launch"};
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(screen->ListView1->RowText(row, 0).toStdString(), row < 3 ? "Editor" : "Notes") << row;
    // row % 3 picks the place: row 4 is Notes on the Desktop.
    EXPECT_EQ(screen->ListView1->RowText(row, 1).toStdString(), where[row % 3]) << row;
  }
  // A small x is not a tick.
  EXPECT_EQ(Ticks(), (std::vector<bool>{true, false, true, false, false, false}));
  // The screen's own row accessors must agree with the list's; row 2 is Editor's Quick Launch,
  // ticked by its third X.
  EXPECT_TRUE(screen->ListView1->Checkboxes());
  EXPECT_EQ(screen->ListView1RowCount(), 6);
  EXPECT_TRUE(screen->ListView1RowChecked(2));
}

TEST_F(ShortcutPageTest, SummaryNamesDestinationAndFolders) {
  // One "folder: name" line per entry, in entry order, after the destination and a blank line.
  EXPECT_EQ(Summary(), (std::vector<std::string>{"Install To: C:\\Apps\\", "",
                                                 "Folders:", "Tools\\Edit: Editor", "Docs: Notes"}));
}

// The ready page sums up the folder boxes as they stand when it opens, also after the user went
// back and changed them.
TEST_F(ShortcutPageTest, TheReadyPageSummaryFollowsTheFolderBoxes) {
  // CheckBox2 adds the Desktop lines: unchecking it later drops exactly those.
  screen->CheckBox2->setChecked(true);
  screen->CheckBox1->setChecked(true);
  QTest::mouseClick(screen->Next1, Qt::LeftButton);
  // Next from the Shortcuts page (index 3) lands on the ready page at index 4.
  ASSERT_EQ(screen->Notebook1->PageIndex(), 4);
  EXPECT_EQ(Summary(),
            (std::vector<std::string>{"Install To: C:\\Apps\\", "", "Folders:", "Tools\\Edit: Editor",
                                      "Tools\\Edit Desktop : Editor", "Tools\\Edit StartMenu : Editor",
                                      "Docs: Notes", "Docs Desktop : Notes", "Docs StartMenu : Notes"}));
  QTest::mouseClick(screen->Back1, Qt::LeftButton);
  screen->CheckBox2->setChecked(false);
  QTest::mouseClick(screen->Next1, Qt::LeftButton);
  ASSERT_EQ(screen->Notebook1->PageIndex(), 4);
  EXPECT_EQ(Summary(), (std::vector<std::string>{
                           "Install To: C:\\Apps\\", "", "Folders:", "Tools\\Edit: Editor",
                           "Tools\\Edit StartMenu : Editor", "Docs: Notes", "Docs StartMenu : Notes"}));
}

// Row 1 ticked and row 0 unticked by hand are both lost: leaving and re-entering the page restores
// the ticks from the entries.
TEST_F(ShortcutPageTest, ReturningRebuildsTheListAndResetsTicks) {
  screen->ListView1->SetRowChecked(1, true);
  screen->ListView1->SetRowChecked(0, false);
  EXPECT_TRUE(screen->ListView1RowChecked(1));
  QTest::mouseClick(screen->Next1, Qt::LeftButton);
  QTest::mouseClick(screen->Back1, Qt::LeftButton);
  ASSERT_EQ(screen->Notebook1->PageIndex(), 3);
  EXPECT_EQ(Ticks(), (std::vector<bool>{true, false, true, false, false, false}));
}

TEST_F(ShortcutPageTest, SpaceBarTogglesTheCurrentRow) {
  // Space acts on the current row, so row 1 is made current first.
  screen->ListView1->setCurrentItem(screen->ListView1->topLevelItem(1));
  QTest::keyClick(screen->ListView1, Qt::Key_Space);
  EXPECT_TRUE(screen->ListView1RowChecked(1));
  QTest::keyClick(screen->ListView1, Qt::Key_Space);
  EXPECT_FALSE(screen->ListView1RowChecked(1));
}

TEST_F(ShortcutPageTest, NoEntriesGiveAnEmptyListAndTheHeadOfTheSummary) {
  // Clearing the entries alone changes nothing shown; the page must be left and entered again.
  record.DesktopItems.clear();
  session().SwitchPage(WizardPage::Destination);
  session().SwitchPage(WizardPage::Shortcuts);
  EXPECT_EQ(screen->ListView1->RowCount(), 0);
  EXPECT_EQ(Summary(), (std::vector<std::string>{"Install To: C:\\Apps\\", "", "Folders:"}));
}

// Every row shows the small icon of the program as the expansion stage left it in WorkDir: a
// program found there, and the fallback picture for one that is missing.
TEST_F(ShortcutPageTest, RowsShowTheSmallIconOfTheProgramInWorkDir) {
  // Icons are compared by their 16 by 16 pixels in a single format, so two equal pictures compare
  // equal.
  auto image = [](const QIcon& icon) {
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
  };
  // Every small icon must exist and differ from all others, or the icon checks below could not
  // tell the kinds apart.
  for (int i = 0; i < kSmallIconCount; ++i) {
    ASSERT_FALSE(SmallIcon(i).isNull()) << i;
    for (int j = 0; j < i; ++j) EXPECT_NE(image(SmallIcon(i)), image(SmallIcon(j))) << i << " " << j;
  }
  ForceDirectories(record.WorkDir);
  // Only edit.exe is present, so Editor's three rows get the program icon and the Notes rows the
  // fallback.
  WriteFile(record.WorkDir + "edit.exe", "MZ");
  session().SwitchPage(WizardPage::Destination);
  session().SwitchPage(WizardPage::Shortcuts);
  ASSERT_EQ(screen->ListView1->RowCount(), 6);
  for (int row = 0; row < 6; ++row)
    EXPECT_EQ(image(screen->ListView1->topLevelItem(row)->icon(0)),
              image(SmallIcon(row < 3 ? siApplication : siUnknown)))
        << row;
  // Once readme.txt exists, the first Notes row switches to the document icon.
  WriteFile(record.WorkDir + "readme.txt", "text");
  session().SwitchPage(WizardPage::Destination);
  session().SwitchPage(WizardPage::Shortcuts);
  EXPECT_EQ(image(screen->ListView1->topLevelItem(3)->icon(0)), image(SmallIcon(siDocument)));
}

// A destination typed without its trailing backslash: "<InstallDir>\\edit.exe" is still the
// program edit.exe in that folder, so the rows find its icon.
TEST_F(ShortcutPageTest, ADestinationWithoutItsBackslashStillNamesThePrograms) {
  ForceDirectories(record.WorkDir);
  WriteFile(record.WorkDir + "edit.exe", "MZ");
  session().SwitchPage(WizardPage::Destination);
  // Set after leaving the page so that entering it again builds the rows with this destination.
  screen->Main_Dir->SetText("C:\\Apps\\Orrery");
  session().SwitchPage(WizardPage::Shortcuts);
  const QImage program = SmallIcon(siApplication).pixmap(16, 16).toImage();
  for (int row = 0; row < 3; ++row)
    EXPECT_EQ(screen->ListView1->topLevelItem(row)->icon(0).pixmap(16, 16).toImage(), program) << row;
}

}  // namespace
}  // namespace tavora::test
