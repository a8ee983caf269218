#include <QTest>

#include "WizardFixture.h"
#include "engine/InstallManifest.h"
#include "engine/LoggedRemoval.h"
#include "engine/RunMode.h"
#include "engine/UninstallLog.h"
#include "engine/UninstallRun.h"
#include "platform/Registry.h"

namespace tavora::test {
namespace {

// The real screen drives the uninstall run: Remove starts it, the page shows its last step, and
// the screen closes when it is done; a question about a Windows file goes through the screen's
// prompts with its stable id.
TEST_F(WizardTest, RemoveOnTheUninstallerPageRemovesTheInstallationAndCloses) {
  {
    TRegistry registry(Hive::LocalMachine);
    ASSERT_TRUE(registry.OpenKey(std::string(kUninstallKeyPrefix) + "Tool 1.0", true));
    registry.WriteString("UninstallString", "C:\\Apps\\Tool\\setup.exe Tool 1.0");
  }
  ForceDirectories("C:\\Apps\\Tool");
  WriteFile("C:\\Apps\\Tool\\setup.exe", "MZ");
  WriteFile("C:\\Apps\\Tool\\tool.exe", "MZ");
  WriteFile("C:\\WINDOWS\\TOOL.INI", "[Tool]\r\n");
  {
    // The installation made these files: its manifest says so.
    InstallManifestWriter manifest("C:\\Apps\\Tool\\install.manifest");
    manifest.Record("C:\\Apps\\Tool\\setup.exe");
    manifest.Record("C:\\Apps\\Tool\\tool.exe");
    manifest.AddIniFile({"C:\\WINDOWS\\TOOL.INI", true});
  }
  {
    UninstallLog log("C:\\Apps\\Tool\\uninstaller.cfg");
    log.Log("Files", "C:\\Apps\\Tool\\*.*");
    log.Log("Files", "C:\\WINDOWS\\TOOL.INI");
    log.WriteTitle("Tool 1.0");
  }
  auto screen = MakeScreen(true, {"Tool", "1.0"});
  session().UninstallRun = RunUninstall;
  screen->show();
  prompts.answers = {PromptAnswer::Yes};
  QTest::mouseClick(screen->Remove, Qt::LeftButton);
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].id, kAskSystemFilePrompt);
  EXPECT_FALSE(DirectoryExists("C:\\Apps\\Tool"));
  EXPECT_FALSE(FileExists("C:\\WINDOWS\\TOOL.INI"));
  EXPECT_FALSE(TRegistry(Hive::LocalMachine).KeyExists(std::string("\\") + kUninstallKeyPrefix + "Tool 1.0"));
  EXPECT_EQ(screen->RemoveCaption(), "Close");
  EXPECT_EQ(screen->TextInfo2->Caption(), "All Files,Folders and Icons Removed");
  EXPECT_TRUE(screen->Start4->font().bold());
  EXPECT_FALSE(screen->Start1->font().bold());
  EXPECT_EQ(screen->ProgressBar2->value(), screen->ProgressBar2->maximum());
  EXPECT_FALSE(screen->isVisible());
}

}  // namespace
}  // namespace tavora::test
