#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/DesktopEntry.h"
#include "engine/Destinations.h"
#include "engine/FileRoutines.h"
#include "engine/IniRegEntries.h"
#include "engine/InstallManifest.h"
#include "engine/LoggedRemoval.h"
#include "engine/SetupSession.h"
#include "engine/Shortcuts.h"
#include "engine/UninstallLog.h"
#include "engine/UninstallRegistration.h"
#include "engine/UninstallRun.h"
#include "engine/UninstallerPageView.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Sha256.h"
#include "support/RecordingInstallView.h"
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
    // sample package with a setup.exe of its own.
    work_ = Root().parent_path() / (Root().filename().string() + "-work");
    fs::create_directories(work_);
    for (const auto& entry : fs::directory_iterator(fs::path(TAVORA_SOURCE_DIR) / "examples" / "sample"))
      if (entry.is_regular_file()) fs::copy_file(entry.path(), work_ / entry.path().filename());
    std::ofstream(work_ / "setup.exe") << "MZ setup";
  }
  void TearDown() override {
    fs::remove_all(work_);
    TempRootTest::TearDown();
  }
  fs::path work_;
};

// The sample package installed with every shortcut choice ticked, then removed answering All:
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

  // The installation as the run makes it, step by step through the engine's own pieces: the
  // files of finstall.cfg copied and put in the manifest, every link and program folder of the
  // [Desktop] entries, the INI and registry entries, the registration, all of it logged.
  const std::string install_dir = views.main_dir;
  const std::string title = views.TitleCaption(1);
  {
    UninstallLog log(install_dir + "uninstaller.cfg");
    ForceDirectories(install_dir);
    InstallManifestWriter manifest(install_dir + "install.manifest");
    const std::string system = GetWindowsDirectory() + "\\System\\";
    const std::string shared = "C:\\Program Files\\Common Files\\Vellmark Shared\\";
    const std::pair<const char*, std::string> files[] = {{"orrery.exe", install_dir},
                                                         {"orrfirst.exe", install_dir},
                                                         {"readme.txt", install_dir},
                                                         {"constell.txt", install_dir + "Data\\"},
                                                         {"northsky.txt", install_dir + "Data\\Charts\\"},
                                                         {"southsky.txt", install_dir + "Data\\Charts\\"},
                                                         {"orrhelp.dll", system},
                                                         {"orrshare.ini", shared},
                                                         {"setup.exe", install_dir},
                                                         {"install.cfg", install_dir},
                                                         {"finstall.cfg", install_dir},
                                                         {"orrlogo.bmp", install_dir},
                                                         {"nightsky.bmp", install_dir}};
    for (const auto& [name, folder] : files) {
      ForceDirectories(folder);
      log.Log("Files", folder == system ? folder + name : folder + "*.*");
      CopyFileToFolder(work_dir + name, folder);
      manifest.Record(folder + name);
    }
    ForceDirectories(install_dir + "Saves\\");
    log.Log("Folder", install_dir + "Saves\\");
    for (const std::string& item : state.DesktopItems) {
      const DesktopEntry entry = ParseDesktopEntry(item);
      ShortcutChoices choices;
      choices.ProgramName = entry.ProgramName;
      choices.RunProgram = ExpandPathMacro(entry.RunProgram, install_dir);
      choices.Folder = entry.Folder;
      choices.StartMenu = choices.Desktop = choices.QuickLaunch = true;
      choices.FolderDesktop = choices.FolderStartMenu = true;
      const ShortcutReport made = CreateShortcuts(choices);
      ASSERT_THAT(made.Failures, IsEmpty());
      for (const std::string& link : made.Links) log.Log("Files", link);
      for (const std::string& folder : made.ProgramFolders) log.Log("Folder", folder);
    }
    test::RecordingInstallView install_view;
    ApplyIniRegEntries(state.IniRegEntries, log, install_view);
    RegisterUninstaller(install_dir, title, install_view);
    log.WriteTitle(title);
  }
  ASSERT_NE(Snapshot(), before);

  NullUninstallerPage page;
  prompts.answers = {PromptAnswer::All};
  std::ostringstream errors;
  const RemovalReport report = RemoveClick(install_dir, title, page, prompts, errors);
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
