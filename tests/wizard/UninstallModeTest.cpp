/*
 * Tests the screen in uninstall mode. Which folder and title it works on comes from a registry
 * entry, the arguments, the current folder's log and the install.cfg files. The tests also check
 * how Remove, Escape and the close box end the run. Each test sets up the registry and files
 * first, then makes and shows the screen.
 */
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "WizardFixture.h"
#include "engine/RunMode.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "wizard/QtPrompts.h"

namespace tavora::test {
namespace {

class UninstallModeTest : public WizardTest {
 protected:
  // Writes UninstallString under the uninstall key for this title; the test stops if the key
  // cannot be opened.
  void Register(const std::string& title, const std::string& uninstall_string) {
    TRegistry registry(Hive::LocalMachine);
    ASSERT_TRUE(registry.OpenKey(std::string(kUninstallKeyPrefix) + title, true));
    registry.WriteString("UninstallString", uninstall_string);
  }
};

TEST_F(UninstallModeTest, WithoutInformationTheRemoveButtonOnlyExits) {
  auto screen = MakeScreen(true);
  screen->show();
  // With nothing registered and no arguments, the uninstaller page (index 7) is shown in a small
  // window with the panel hidden, and Remove only exits.
  EXPECT_EQ(screen->Notebook1->PageIndex(), 7);
  EXPECT_FALSE(screen->Panel1->isVisible());
  EXPECT_EQ(screen->Wizard->size(), QSize(345, 175));
  EXPECT_EQ(session().UninstallDir(), "C:\\");
  EXPECT_EQ(session().UninstallTitle(), "");
  EXPECT_EQ(screen->TextInfo1->Caption(), "No Uninstall Information Found!!");
  EXPECT_EQ(screen->TextInfo4->Caption(), "Tavora Uninstaller | Vellmark.");
  EXPECT_EQ(screen->RemoveCaption(), "EXIT");
  EXPECT_EQ(screen->Remove->toolTip().toStdString(), "No Uninstall Info. Click here to Exit.");
  QTest::mouseClick(screen->Remove, Qt::LeftButton);
  EXPECT_FALSE(screen->isVisible());
}

TEST_F(UninstallModeTest, RegisteredTitleGivesFolderAndTitle) {
  // The string is the program path and then the title; the program's folder becomes the uninstall
  // folder.
  Register("Sample App", "C:\\Apps\\Sample\\setup.exe Sample App");
  ForceDirectories("C:\\Apps\\Sample");
  WriteFile("C:\\Apps\\Sample\\install.cfg",
            "[Setup Screen]\nText Line 1=Sample App\nText Line 2=Installed Maker\nMain Directory=Sample\n");
  WriteFile("C:\\install.cfg", "[Setup Screen]\nText Line 2=Medium Maker\nDesktop Folder=Medium\n");
  // The two arguments are joined with a space into the registered title "Sample App".
  auto screen = MakeScreen(true, {"Sample", "App"});
  ASSERT_EQ(record.SourceDir, "C:\\");
  screen->show();
  EXPECT_EQ(session().UninstallDir(), "C:\\Apps\\Sample\\");
  EXPECT_EQ(session().UninstallTitle(), "Sample App");
  EXPECT_EQ(screen->TextInfo1->Caption(), "Sample App");
  EXPECT_EQ(screen->RemoveCaption(), "Start &Uninstall");
  // The configuration is read from the medium's folder and then from the installation's: the
  // last load wins.
  EXPECT_EQ(screen->TextInfo2->Caption(), "Installed Maker");
  EXPECT_EQ(screen->CreateFolder->Caption(), "Applications");
  EXPECT_EQ(screen->Main_Dir->Text(), "C:\\Program Files\\Sample\\");
}

TEST_F(UninstallModeTest, TitleWithoutRegistrationLeavesTheFolderEmpty) {
  // The empty folder is the current one: its install.cfg gives the title lines, while the
  // installation keeps the title the arguments named.
  ForceDirectories("C:\\Media");
  // With no registration, install.cfg is read from the current folder, not from C:\WINDOWS.
  ASSERT_TRUE(SetCurrentDir("C:\\Media"));
  WriteFile("C:\\Media\\install.cfg", "[Setup Screen]\nText Line 1=Gone Product\n");
  WriteFile("C:\\WINDOWS\\install.cfg", "[Setup Screen]\nText Line 1=Wrong Folder\n");
  auto screen = MakeScreen(true, {"Gone"});
  screen->show();
  EXPECT_EQ(session().UninstallDir(), "");
  EXPECT_EQ(session().UninstallTitle(), "Gone");
  EXPECT_EQ(screen->TextInfo1->Caption(), "Gone Product");
  EXPECT_EQ(screen->RemoveCaption(), "Start &Uninstall");
}

TEST_F(UninstallModeTest, WithoutArgumentsTheTitleComesFromTheLog) {
  ForceDirectories("C:\\Apps\\Tool");
  // With no arguments, the title comes from the Title key in the Name section of uninstaller.cfg
  // in the current folder, and that folder becomes the uninstall folder.
  WriteProfileString("C:\\Apps\\Tool\\uninstaller.cfg", "Name", "Title", "Tool Suite");
  // The install run leaves the configuration beside the log.
  WriteFile("C:\\Apps\\Tool\\install.cfg", "[Setup Screen]\nText Line 1=Tool Suite 2.0\n");
  ASSERT_TRUE(SetCurrentDir("C:\\Apps\\Tool"));
  auto screen = MakeScreen(true);
  screen->show();
  EXPECT_EQ(session().UninstallDir(), "C:\\Apps\\Tool\\");
  EXPECT_EQ(session().UninstallTitle(), "Tool Suite");
  EXPECT_EQ(screen->TextInfo1->Caption(), "Tool Suite 2.0");
}

TEST_F(UninstallModeTest, RemoveRunsTheUninstallRunWhenThereIsOne) {
  Register("Sample App", "C:\\Apps\\Sample\\setup.exe Sample App");
  auto screen = MakeScreen(true, {"Sample App"});
  int runs = 0;
  // Replaces the uninstall run with a counter, so Remove calls it once and nothing closes the
  // screen.
  session().UninstallRun = [&](SetupSession&) { ++runs; };
  screen->show();
  QTest::mouseClick(screen->Remove, Qt::LeftButton);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(screen->isVisible());
}

// The window's title is the application title and nothing more, and so is the title of every
// message box on it.
TEST_F(UninstallModeTest, TheWindowTitleIsTheApplicationTitle) {
  // The screen here is a temporary and is destroyed at once; session() then refers to the
  // uninstall screen's session.
  EXPECT_EQ(MakeScreen(false)->windowTitle().toStdString(), "Tavora");
  auto screen = MakeScreen(true);
  EXPECT_EQ(screen->windowTitle().toStdString(), "Tavora - Uninstaller");
  QtPrompts boxes(screen.get());
  QString box_title;
  // A zero timer fires inside the message box's own event loop, reads the box's title and closes
  // it, so Message returns.
  QTimer::singleShot(0, [&box_title] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      box_title = box->windowTitle();
      box->close();
    }
  });
  boxes.Message("test.title", "A message");
  EXPECT_EQ(box_title.toStdString(), "Tavora - Uninstaller");
}

// The uninstaller page has no Cancel: Escape and the close box ask whether to leave without
// uninstalling; No stays, Yes leaves with nothing removed.
TEST_F(UninstallModeTest, EscapeAndTheCloseBoxAskBeforeLeaving) {
  Register("Sample App", "C:\\Apps\\Sample\\setup.exe Sample App");
  ForceDirectories("C:\\Apps\\Sample");
  auto screen = MakeScreen(true, {"Sample", "App"});
  screen->show();
  // Answers are used in order: Escape gets No, the close box gets No, the second Escape gets Yes.
  prompts.answers = {PromptAnswer::No, PromptAnswer::No, PromptAnswer::Yes};
  QTest::keyClick(screen->Remove, Qt::Key_Escape);
  EXPECT_TRUE(screen->isVisible());
  // close() goes through the same close event as the window's close box.
  screen->close();  // the close box
  EXPECT_TRUE(screen->isVisible());
  ASSERT_EQ(prompts.shown.size(), 2u);
  EXPECT_EQ(prompts.shown[0].id, "uninstall.leave");
  EXPECT_EQ(prompts.shown[1].id, "uninstall.leave");
  QTest::keyClick(screen->Remove, Qt::Key_Escape);
  EXPECT_FALSE(screen->isVisible());
  EXPECT_EQ(session().ExitStatus(), SetupExit::Cancelled);
}

}  // namespace
}  // namespace tavora::test
