#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/InstallRun.h"
#include "engine/LoggedRemoval.h"
#include "engine/SetupSession.h"
#include "engine/UninstallRun.h"
#include "engine/UninstallerPageView.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Sha256.h"
#include "support/RecordingPrompts.h"
#include "support/RecordingViews.h"
#include "support/TempRoot.h"

namespace fs = std::filesystem;

namespace tavora {
namespace {

using ::testing::IsEmpty;

// Everything a person or a program could find in the environment: every file of drive C: with
// its content hash, every folder, and every registry value of both hives.
std::map<std::string, std::string> Snapshot() {
  std::map<std::string, std::string> all;
  const fs::path drive = Environment::Current().DriveFolder('C');
  for (const auto& entry : fs::recursive_directory_iterator(drive)) {
    const std::string path = "C:\\" + fs::relative(entry.path(), drive).string();
    std::string windows = path;
    for (char& c : windows)
      if (c == '/') c = '\\';
    all[windows] = entry.is_directory() ? "<folder>" : Sha256::OfFile(windows);
  }
  const auto add_hive = [&](Hive hive, const std::string& root) {
    const RegistryKey loaded = LoadHive(hive);
    const auto walk = [&](const auto& self, const RegistryKey& key, const std::string& path) -> void {
      for (const RegistryValue& value : key.values) all[path + "\\@" + value.name] = value.DisplayData();
      for (const RegistryKey& sub : key.subkeys) self(self, sub, path + "\\" + sub.name);
    };
    walk(walk, loaded, root);
  };
  add_hive(Hive::LocalMachine, "HKEY_LOCAL_MACHINE");
  add_hive(Hive::CurrentUser, "HKEY_CURRENT_USER");
  return all;
}

std::vector<std::string> Differences(const std::map<std::string, std::string>& before,
                                     const std::map<std::string, std::string>& after) {
  std::vector<std::string> out;
  for (const auto& [path, what] : before) {
    auto it = after.find(path);
    if (it == after.end())
      out.push_back("missing " + path);
    else if (it->second != what)
      out.push_back("changed " + path);
  }
  for (const auto& [path, what] : after)
    if (!before.count(path)) out.push_back("left " + path);
  return out;
}

class NullUninstallerPage : public UninstallerPageView {
 public:
  void SetStartBold(int, bool) override {}
  void SetShapeColor(int, TColor) override {}
  void SetStatusCaption(const std::string&) override {}
  void SetProgressBar2Range(int, int) override {}
  void StepProgressBar2() override {}
  std::string RemoveCaption() const override { return "Start &Uninstall"; }
  void SetRemoveCaption(const std::string&) override {}
  void SetRemoveEnabled(bool) override {}
  void SetRemoveHint(const std::string&) override {}
  void SetTextInfo2Caption(const std::string&) override {}
  void ProcessMessages() override {}
  void CloseScreen() override {}
};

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
  }
  void TearDown() override {
    fs::remove_all(work_);
    TempRootTest::TearDown();
  }
  fs::path work_;
};

// The sample package installed by the installation run with every shortcut choice ticked, then
// removed answering All:
// the environment is as it was, but for the leftovers named here.
TEST_F(UninstallRoundTripTest, InstallThenUninstallLeavesTheEnvironmentAsItWas) {
  const auto before = Snapshot();

  SetupState state;
  test::RecordingViews views;
  test::RecordingPrompts prompts;
  SetupSession session(state);
  session.Attach(views.Views(prompts));
  session.Initialise(false);
  const std::string work_dir = Environment::Current().WinPathOfHost(work_) + "\\";
  session.LoadConfiguration(work_dir);

  InstallInputs inputs;
  inputs.WorkDir = work_dir;
  inputs.InstallDir = views.main_dir;
  inputs.Title = views.TitleCaption(1);
  inputs.InstallFiles = state.InstallFiles;
  inputs.DesktopItems = state.DesktopItems;
  inputs.IniRegEntries = state.IniRegEntries;
  inputs.AutoexecLines = state.AutoexecLines;
  inputs.LogoFile = state.LogoFile;
  inputs.BitMapFile = state.BitMapFile;
  inputs.Choices.FolderStartMenu = inputs.Choices.FolderDesktop = true;
  inputs.Choices.Rows.assign(3 * state.DesktopItems.size(), true);
  const InstallOutcome outcome = RunInstallation(inputs, views);
  ASSERT_TRUE(outcome.Completed) << outcome.Error;
  for (const InstallProblem& problem : outcome.Problems)
    ADD_FAILURE() << problem.Path << ": " << problem.Message;
  ASSERT_NE(Snapshot(), before);

  NullUninstallerPage page;
  prompts.answers = {PromptAnswer::All};
  std::ostringstream errors;
  const RemovalReport report = RemoveClick(outcome.InstallDir, inputs.Title, page, prompts, errors);
  ASSERT_EQ(prompts.shown.size(), 1u);  // the first file in the Windows folder; All covers the rest
  EXPECT_EQ(prompts.shown[0].id, kAskSystemFilePrompt);
  EXPECT_EQ(errors.str(), "");
  EXPECT_THAT(report.Kept, IsEmpty());

  // The leftovers, each on purpose, and no other: the folders the installation made on the way
  // to its own and never logged (C:\Program Files and Common Files above the shared folder; it
  // could not tell whether someone else needed them), and the Windows System folder, which the
  // uninstaller never removes. Empty registry keys above the logged ones hold no value and so
  // are not part of what is compared.
  EXPECT_THAT(
      Differences(before, Snapshot()),
      ::testing::UnorderedElementsAre("left C:\\Program Files", "left C:\\Program Files\\Common Files",
                                      "left C:\\WINDOWS\\System"));
}

}  // namespace
}  // namespace tavora
