// setup on the packed sample medium, clicked through on the real screen from the first page to
// "&Finished": the expansion, the installation run and the finish actions as setup wires them.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/InstallStages.h"
#include "platform/Environment.h"
#include "platform/Process.h"
#include "setup/Unzip.h"
#include "support/ToolRunner.h"
#include "wizard/WizardFixture.h"

namespace tavora::test {
namespace {

namespace fs = std::filesystem;

std::string HostText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class InstallRunScreenTest : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    // The sample package with a small stand-in for its generated star catalog.
    const fs::path package = Root() / "package";
    fs::create_directories(package);
    for (const auto& entry : fs::directory_iterator(fs::path(TAVORA_SOURCE_DIR) / "examples" / "sample"))
      if (entry.path().extension() != ".py") fs::copy_file(entry.path(), package / entry.path().filename());
    std::ofstream(package / "catalog.dat", std::ios::binary) << std::string(40000, 'c');
    std::ofstream(Root() / "setup-program", std::ios::binary) << "MZ setup program";
    const ToolResult packed =
        RunTool({"--root", Root().string(), "pack", package.string(), Host("C:\\MEDIA").string(),
                 "--segment-size", "16384", "--setup", (Root() / "setup-program").string()});
    ASSERT_EQ(packed.exit_code, 0) << packed.err;
    Environment::Current().SetCurrentDir("C:\\MEDIA");
  }
};

TEST_F(InstallRunScreenTest, ClickingThroughTheSampleInstallsItAndFinishes) {
  RecordingLauncher launcher;  // the Finished page's "Launch Program" must not open anything here
  auto screen = MakeScreen(false);
  TDisplayScreen* raw = screen.get();
  session().ExpandDistribution = [raw](SetupSession& run) {
    return RunExpansionDialog(run, raw, [](const std::string& reason) { ADD_FAILURE() << reason; });
  };
  AttachInstallStages(session());
  screen->show();
  ASSERT_FALSE(record.ExpandFailed);
  const std::string work = record.WorkDir;
  EXPECT_EQ(screen->Notebook1->PageIndex(), 0);  // "ReStart Option=1": the welcome page

  QTest::mouseClick(screen->Next1, Qt::LeftButton);   // the licence
  QTest::mouseClick(screen->Accept, Qt::LeftButton);  // the destination
  QTest::mouseClick(screen->Next1, Qt::LeftButton);   // shortcuts
  QTest::mouseClick(screen->Next1, Qt::LeftButton);   // ready
  QTest::mouseClick(screen->Next1, Qt::LeftButton);   // install: the run, then Finished
  ASSERT_EQ(screen->Notebook1->PageIndex(), 6);
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(screen->RxLabel2->Caption(), "Installation Completed:");
  EXPECT_EQ(screen->ProgressBar1->value(), screen->ProgressBar1->maximum());

  // Every file where finstall.cfg sends it, as it is in the package.
  const fs::path package = Root() / "package";
  const std::pair<const char*, const char*> files[] = {
      {"C:\\Program Files\\Orrery\\orrery.exe", "orrery.exe"},
      {"C:\\Program Files\\Orrery\\orrfirst.exe", "orrfirst.exe"},
      {"C:\\Program Files\\Orrery\\readme.txt", "readme.txt"},
      {"C:\\Program Files\\Orrery\\Data\\catalog.dat", "catalog.dat"},
      {"C:\\Program Files\\Orrery\\Data\\constell.txt", "constell.txt"},
      {"C:\\Program Files\\Orrery\\Data\\Charts\\northsky.txt", "northsky.txt"},
      {"C:\\Program Files\\Orrery\\Data\\Charts\\southsky.txt", "southsky.txt"},
      {"C:\\WINDOWS\\System\\orrhelp.dll", "orrhelp.dll"},
      {"C:\\Program Files\\Common Files\\Vellmark Shared\\orrshare.ini", "orrshare.ini"},
      {"C:\\Program Files\\Orrery\\orrlogo.bmp", "orrlogo.bmp"},
      {"C:\\Program Files\\Orrery\\nightsky.bmp", "nightsky.bmp"},
      {"C:\\Program Files\\Orrery\\install.cfg", "install.cfg"},
      {"C:\\Program Files\\Orrery\\finstall.cfg", "finstall.cfg"},
  };
  for (const auto& [installed, source] : files)
    EXPECT_EQ(ReadFile(installed), HostText(package / source)) << installed;
  EXPECT_EQ(ReadFile("C:\\Program Files\\Orrery\\setup.exe"), "MZ setup program");
  EXPECT_TRUE(DirectoryExists("C:\\Program Files\\Orrery\\Saves"));
  EXPECT_TRUE(FileExists("C:\\WINDOWS\\Desktop\\Orrery Star Atlas.lnk"));
  EXPECT_TRUE(FileExists("C:\\Program Files\\Orrery\\uninstaller.cfg"));
  EXPECT_TRUE(FileExists("C:\\Program Files\\Orrery\\install.manifest"));

  SetProcessLauncher(&launcher);
  screen->LaunchItOption->setChecked(true);
  QTest::mouseClick(screen->Finished1, Qt::LeftButton);
  SetProcessLauncher(nullptr);
  EXPECT_FALSE(screen->isVisible());
  EXPECT_EQ(screen->RxLabel2->Caption(), "Install Completed");
  EXPECT_FALSE(DirectoryExists(work));
  // The launch program ran from the work folder (a Windows program: the host cannot start it).
  EXPECT_EQ(launcher.runs, std::vector<std::string>{work + "orrfirst.exe"});
  EXPECT_EQ(launcher.opens, std::vector<std::string>{"orrery.exe||C:\\Program Files\\Orrery\\"});
}

}  // namespace
}  // namespace tavora::test
