#include <QTest>

#include "WizardFixture.h"
#include "engine/RunMode.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"

namespace tavora::test {
namespace {

class UninstallModeTest : public WizardTest {
 protected:
  void Register(const std::string& title, const std::string& uninstall_string) {
    TRegistry registry(Hive::LocalMachine);
    ASSERT_TRUE(registry.OpenKey(std::string(kUninstallKeyPrefix) + title, true));
    registry.WriteString("UninstallString", uninstall_string);
  }
};

TEST_F(UninstallModeTest, WithoutInformationTheRemoveButtonOnlyExits) {
  auto screen = MakeScreen(true);
  screen->show();
  EXPECT_EQ(screen->Notebook1->PageIndex(), 7);
  EXPECT_FALSE(screen->Panel1->isVisible());
  EXPECT_EQ(screen->Wizard->size(), QSize(345, 175));
  EXPECT_EQ(screen->UninstallDir, "C:\\");
  EXPECT_EQ(screen->UninstallTitle, "");
  EXPECT_EQ(screen->TextInfo1->Caption(), "No Uninstall Information Found!!");
  EXPECT_EQ(screen->TextInfo4->Caption(), "Tavora Uninstaller | Vellmark.");
  EXPECT_EQ(screen->RemoveCaption(), "EXIT");
  EXPECT_EQ(screen->Remove->toolTip().toStdString(), "No Uninstall Info. Click here to Exit.");
  QTest::mouseClick(screen->Remove, Qt::LeftButton);
  EXPECT_FALSE(screen->isVisible());
}

TEST_F(UninstallModeTest, RegisteredTitleGivesFolderAndTitle) {
  Register("Sample App", "C:\\Apps\\Sample\\setup.exe Sample App");
  std::vector<std::string> seen_dirs;
  auto screen = MakeScreen(true, {"Sample", "App"});
  screen->ConfigurationLoader = [&](const std::string& dir, ScreenSettings&) { seen_dirs.push_back(dir); };
  screen->show();
  EXPECT_EQ(screen->UninstallDir, "C:\\Apps\\Sample\\");
  EXPECT_EQ(screen->GetUninstallTitle(), "Sample App");
  EXPECT_EQ(screen->TextInfo1->Caption(), "Sample App");
  EXPECT_EQ(screen->RemoveCaption(), "Start &Uninstall");
  // The configuration is read from the medium's folder and then from the installation's.
  EXPECT_EQ(seen_dirs, (std::vector<std::string>{Global.SourceDir, "C:\\Apps\\Sample\\"}));
}

TEST_F(UninstallModeTest, TitleWithoutRegistrationLeavesTheFolderEmpty) {
  auto screen = MakeScreen(true, {"Gone"});
  screen->show();
  EXPECT_EQ(screen->UninstallDir, "");
  EXPECT_EQ(screen->TextInfo1->Caption(), "Gone");
}

TEST_F(UninstallModeTest, WithoutArgumentsTheTitleComesFromTheLog) {
  ForceDirectories("C:\\Apps\\Tool");
  WriteProfileString("C:\\Apps\\Tool\\uninstaller.cfg", "Name", "Title", "Tool Suite");
  ASSERT_TRUE(SetCurrentDir("C:\\Apps\\Tool"));
  auto screen = MakeScreen(true);
  screen->show();
  EXPECT_EQ(screen->UninstallDir, "C:\\Apps\\Tool\\");
  EXPECT_EQ(screen->TextInfo1->Caption(), "Tool Suite");
}

TEST_F(UninstallModeTest, RemoveRunsTheUninstallRunWhenThereIsOne) {
  Register("Sample App", "C:\\Apps\\Sample\\setup.exe Sample App");
  auto screen = MakeScreen(true, {"Sample App"});
  int runs = 0;
  screen->UninstallRun = [&] { ++runs; };
  screen->show();
  QTest::mouseClick(screen->Remove, Qt::LeftButton);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(screen->isVisible());
}

}  // namespace
}  // namespace tavora::test
