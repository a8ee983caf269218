#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/InstallRun.h"
#include "engine/InstallStages.h"
#include "engine/LoggedRemoval.h"
#include "engine/SetupSession.h"
#include "engine/UninstallRun.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "support/EnvironmentSnapshot.h"
#include "support/RecordingPrompts.h"
#include "support/RecordingViews.h"
#include "support/SilentUninstallerPage.h"
#include "support/TempRoot.h"

namespace fs = std::filesystem;

namespace tavora {
namespace {

using ::testing::IsEmpty;

class UninstallRoundTripTest : public test::TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    // The expanded medium, outside drive C: so that it is not part of what is compared: the
    // sample package with a setup.exe and a catalog of its own.
    work_ = Root().parent_path() / (Root().filename().string() + "-work");
    fs::create_directories(work_);
    for (const auto& entry : fs::directory_iterator(fs::path(TAVORA_SOURCE_DIR) / "examples" / "sample"))
      if (entry.is_regular_file()) fs::copy_file(entry.path(), work_ / entry.path().filename());
    std::ofstream(work_ / "setup.exe") << "MZ setup";
    // The star catalog is generated at packing time (make-assets.py --catalog); a small one does.
    std::ofstream(work_ / "catalog.dat") << std::string(70000, '*');
    std::ofstream(work_ / "blob.bin") << "nested";
  }
  void TearDown() override {
    fs::remove_all(work_);
    TempRootTest::TearDown();
  }
  fs::path work_;
};

// The sample package installed by the installation run with every shortcut choice ticked, a
// file in nested folders of its own and an entry into the WIN.INI that every program shares,
// then removed answering All: the environment is as it was, but for the leftovers named here.
TEST_F(UninstallRoundTripTest, InstallThenUninstallLeavesTheEnvironmentAsItWas) {
  WriteFile("C:\\WINDOWS\\WIN.INI", "[windows]\r\nload=clock.exe\r\n");
  const auto before = test::SnapshotEnvironment();

  SetupState state;
  test::RecordingViews views;
  test::RecordingPrompts prompts;
  SetupSession session(state);
  session.Attach(views.Views(prompts));
  session.Initialise(false);
  const std::string work_dir = Environment::Current().WinPathOfHost(work_) + "\\";
  session.LoadConfiguration(work_dir);

  InstallInputs inputs = InstallInputsOf(session);
  inputs.WorkDir = work_dir;  // the medium loaded above, not the session's own work folder
  inputs.Choices.FolderStartMenu = inputs.Choices.FolderDesktop = true;
  inputs.Choices.Rows.assign(3 * state.DesktopItems.size(), true);
  inputs.InstallFiles.push_back("Installation Directory\tdata\tsub\tblob.bin");
  inputs.IniRegEntries.push_back("WIN.INI,Orrery,Charts,C:\\Program Files\\Orrery\\Data\\Charts");
  const InstallOutcome outcome = RunInstallation(inputs, views);
  ASSERT_TRUE(outcome.Completed) << outcome.Error;
  for (const InstallProblem& problem : outcome.Problems)
    ADD_FAILURE() << problem.Path << ": " << problem.Message;
  ASSERT_NE(test::SnapshotEnvironment(), before);
  ASSERT_EQ(ReadFile("C:\\Program Files\\Orrery\\data\\sub\\blob.bin"), "nested");

  test::SilentUninstallerPage page;
  prompts.answers = {PromptAnswer::All};
  std::ostringstream errors;
  const RemovalReport report = UninstallFromLog(outcome.InstallDir, inputs.Title, page, prompts, errors);
  ASSERT_EQ(prompts.shown.size(), 1u);  // the first file in the Windows folder; All covers the rest
  EXPECT_EQ(prompts.shown[0].id, kAskSystemFilePrompt);
  EXPECT_EQ(errors.str(), "");
  EXPECT_THAT(report.Kept, IsEmpty());

  // The leftovers, each on purpose, and no other: C:\Program Files and its Common Files, made
  // on the way to the installation's folders, and the Windows System folder: folders of the
  // system, never removed. WIN.INI is as it was: only the key the entry wrote went.
  EXPECT_THAT(
      test::SnapshotDifferences(before, test::SnapshotEnvironment()),
      ::testing::UnorderedElementsAre("left C:\\Program Files", "left C:\\Program Files\\Common Files",
                                      "left C:\\WINDOWS\\System"));
}

}  // namespace
}  // namespace tavora
