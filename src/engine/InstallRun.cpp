#include "engine/InstallRun.h"

#include <array>
#include <memory>
#include <optional>

#include "engine/DesktopEntry.h"
#include "engine/Destinations.h"
#include "engine/FileRoutines.h"
#include "engine/IniRegEntries.h"
#include "engine/InstallJournal.h"
#include "engine/InstallManifest.h"
#include "engine/InstallPageView.h"
#include "engine/Shortcuts.h"
#include "engine/UninstallLog.h"
#include "engine/UninstallRegistration.h"
#include "platform/Files.h"
#include "platform/Interrupt.h"
#include "platform/PlatformError.h"
#include "state/Routines.h"

namespace tavora {

namespace {

constexpr const char* kSetupFiles[] = {"setup.exe", "install.cfg", "finstall.cfg"};

// The run's state from one step to the next.
class Run {
 public:
  Run(const InstallInputs& inputs, InstallPageView& page) : in_(inputs), view_(page) {}

  InstallOutcome Go();

 private:
  void Problem(const std::string& path, const std::string& message) {
    outcome_.Problems.push_back({path, message});
  }
  bool IsSystemFolder(const std::string& folder) const {
    for (const std::string& system : system_folders_)
      if (folder == system) return true;  // exact text, as the folders were computed
    return false;
  }
  // Creates folder with its missing parents; a failure is passed over (the copies into it then
  // fail and are listed) but listed itself too.
  void MakeFolder(const std::string& folder);
  // Copies source into folder and records the new file in the manifest.
  void Copy(const std::string& source, const std::string& folder);
  void FilesPhase();
  void FoldersPhase();

  const InstallInputs& in_;
  InstallJournal view_;
  InstallOutcome outcome_;
  std::string install_dir_;
  std::array<std::string, 4> system_folders_;
  std::unique_ptr<UninstallLog> log_;
  std::unique_ptr<InstallManifestWriter> manifest_;
};

void Run::MakeFolder(const std::string& folder) {
  // The folders this call makes, deepest first, so an undo can take them away again.
  StringList missing;
  for (std::string at = folder; !at.empty() && !DirectoryExists(at);) {
    while (!at.empty() && at.back() == '\\') at.pop_back();
    if (at.empty() || at.back() == ':') break;
    missing.push_back(at + "\\");
    at = FolderPart(at);
  }
  try {
    ForceDirectories(folder);
  } catch (const PlatformError& e) {
    Problem(folder, e.what());
  }
  // Also after a failure: the parents made before it stay to be undone.
  for (const std::string& made : missing)
    if (DirectoryExists(made)) outcome_.CreatedFolders.push_back(made);
}

void Run::Copy(const std::string& source, const std::string& folder) {
  try {
    CopyFileToFolder(source, folder);
  } catch (const PlatformError& e) {
    Problem(winpath::WithTrailingBackslash(folder) + NamePart(source), e.what());
    return;
  }
  const std::string dest = winpath::WithTrailingBackslash(ExpandFileName(folder)) + NamePart(source);
  try {
    manifest_->Record(dest);
  } catch (const PlatformError& e) {
    Problem(dest, e.what());
  }
}

void Run::FilesPhase() {
  for (const std::string& target : outcome_.TargetFiles) {
    const std::string name = NamePart(target);
    std::string folder = FolderPart(target);
    // A line without folder tokens names no folder at all; its file belongs with the rest of
    // the application rather than in whatever folder setup happens to run in.
    if (folder.empty()) folder = install_dir_;
    const std::string source = in_.WorkDir + name;
    view_.StepProgressBar1();
    if (name.empty()) {
      view_.SetDest1Caption("Creating Directories .. ");
      view_.ProcessMessages();
      MakeFolder(folder);
      if (!IsSystemFolder(folder)) {
        log_->Log("Folder", folder);
        log_->Log("Files", folder + "*.*");
      }
    } else {
      view_.SetDest1Caption("Installing : " + name);
      view_.ProcessMessages();
      MakeFolder(folder);
      log_->Log("Files", IsSystemFolder(folder) ? folder + name : folder + "*.*");
      Copy(source, folder);
    }
  }
}

void Run::FoldersPhase() {
  view_.SetLabel2Caption("Creating Folders");
  view_.ProcessMessages();
  StringList folder_chain;
  size_t row = 0;
  const std::string sm = GetShellFolder(sfStartMenu);
  const std::string dt = GetShellFolder(sfDesktop);
  const std::string pr = GetShellFolder(sfPrograms);
  const std::string ql = QuickLaunchFolder();
  for (const std::string& item : in_.DesktopItems) {
    view_.StepProgressBar1();
    view_.ProcessMessages();
    ShortcutChoices links;
    links.FolderDesktop = in_.Choices.FolderDesktop;
    links.FolderStartMenu = in_.Choices.FolderStartMenu;
    const DesktopEntry entry = ParseDesktopEntry(item);
    links.ProgramName = entry.ProgramName;
    links.RunProgram = ExpandPathMacro(entry.RunProgram, install_dir_);
    links.StartMenu = in_.Choices.Row(row);
    links.Desktop = in_.Choices.Row(row + 1);
    links.QuickLaunch = in_.Choices.Row(row + 2);
    row += 3;
    links.Folder = entry.Folder;

    // The chain grows over the entries: each entry logs the folders of those before it again
    // (the log keeps one line per key).
    std::string folder = links.Folder;
    folder_chain.push_back(folder);
    while (folder.find('\\') != std::string::npos) {
      std::string tail;
      CutLastToken(folder, '\\', tail);
      folder_chain.push_back(folder);
    }
    const std::string link_name = links.ProgramName + ".lnk";
    for (const std::string& e : folder_chain) log_->Log("Folder", sm + e);
    if (links.StartMenu) log_->Log("Files", sm + link_name);
    if (links.Desktop) log_->Log("Files", dt + link_name);
    if (links.QuickLaunch) log_->Log("Files", ql + link_name);
    if (links.FolderDesktop) {
      for (const std::string& e : folder_chain) log_->Log("Folder", dt + e);
      log_->Log("Files", dt + links.Folder + "\\" + link_name);
    }
    if (links.FolderStartMenu) {
      for (const std::string& e : folder_chain) log_->Log("Folder", sm + e);
      log_->Log("Files", sm + links.Folder + "\\" + link_name);
    }
    for (const std::string& e : folder_chain) log_->Log("Folder", pr + e);
    log_->Log("Files", pr + links.Folder + "\\" + link_name);

    view_.SetLabel1Caption("Folders: " + links.ProgramName);
    const ShortcutReport made = CreateShortcuts(links);
    for (const ShortcutFailure& failure : made.Failures) Problem(failure.Path, failure.Message);
    view_.ProcessMessages();
  }
}

InstallOutcome Run::Go() {
  // 1. Lamps.
  view_.SetShapeColor(1, clLime);
  view_.SetShapeColor(2, clRed);
  view_.SetShapeColor(3, clRed);
  // 5 (resolved first, the maximum needs the count). The three setup files go last, so that the
  // uninstaller finds them in the installation folder.
  StringList install_files = in_.InstallFiles;
  for (const char* file : kSetupFiles)
    install_files.push_back("Installation Directory," + in_.WorkDir + file);
  ResolvedTargets resolved = ResolveTargets(install_files, in_.InstallDir);
  install_dir_ = resolved.InstallDir;
  outcome_.InstallDir = install_dir_;
  outcome_.TargetFiles = std::move(resolved.Targets);

  try {
    // 2. A fresh log; the manifest beside it.
    log_ = std::make_unique<UninstallLog>(install_dir_ + kUninstallLogName);
    manifest_ = std::make_unique<InstallManifestWriter>(install_dir_ + kInstallManifestName);
    // The folder that holds the log is made before anything is logged: a first target outside
    // it (in the System folder, say) would otherwise find no place for its log line.
    MakeFolder(install_dir_);
    // 3.
    ResetIniRegTargets(in_.IniRegEntries, view_);
    // 4. Exactly the advances below: one per target (the setup files included), per [Desktop]
    // entry and per INIREG entry.
    outcome_.ProgressMax =
        static_cast<int>(outcome_.TargetFiles.size() + in_.DesktopItems.size() + in_.IniRegEntries.size());
    view_.SetProgressBar1Max(outcome_.ProgressMax);
    view_.SetProgressBar1Position(0);
    // 6.
    const std::string windows = GetWindowsDir();
    system_folders_ = {windows + "\\", windows + "\\System\\", windows + "\\System32\\",
                       windows + "\\Fonts\\"};
    // 7, 8.
    FilesPhase();
    log_->Log("Files", install_dir_ + "*.*");
    // 9.
    for (const std::string* file : {&in_.LogoFile, &in_.BitMapFile})
      if (!file->empty()) Copy(in_.WorkDir + *file, install_dir_);
    // 10, 11, 12.
    view_.SetShapeColor(1, clRed);
    view_.SetShapeColor(2, clLime);
    view_.SetShapeColor(3, clRed);
    view_.ProcessMessages();
    FoldersPhase();
    // 13.
    view_.SetShapeColor(1, clRed);
    view_.SetShapeColor(2, clRed);
    view_.SetShapeColor(3, clLime);
    // 14, 15, 16.
    ApplyIniRegEntries(in_.IniRegEntries, *log_, view_);
    RegisterUninstaller(install_dir_, in_.Title, view_);
    log_->WriteTitle(in_.Title);
    log_->Close();
    // 17.
    view_.SetLabel2Caption("Finished");
    outcome_.Completed = true;
  } catch (const PlatformError& e) {
    outcome_.Error = e.what();
    view_.Note("Error", e.what());
  } catch (const Interrupted& e) {
    // Ctrl-C or SIGTERM seen by the page between two steps: a failure like any other.
    outcome_.Error = e.what();
    view_.Note("Error", e.what());
  }
  outcome_.Advances = view_.Advances();
  try {
    view_.Write(install_dir_ + kInstallJournalName, outcome_.Problems);
  } catch (const PlatformError&) {
    // The folder may not even exist when the run ended early; the outcome still says it all.
  }
  return outcome_;
}

}  // namespace

InstallChoices InstallChoices::FromView(const InstallPageView& view) {
  InstallChoices choices;
  choices.FolderStartMenu = view.CheckBox1Checked();
  choices.FolderDesktop = view.CheckBox2Checked();
  for (int row = 0; row < view.ListView1RowCount(); ++row)
    choices.Rows.push_back(view.ListView1RowChecked(row));
  return choices;
}

InstallOutcome RunInstallation(const InstallInputs& inputs, InstallPageView& view) {
  return Run(inputs, view).Go();
}

std::string CompletionCaption(const InstallOutcome& outcome) {
  const size_t count = outcome.Problems.size();
  if (count == 0) return "Installation Completed";
  return "Installation Completed: " + std::to_string(count) + (count == 1 ? " problem" : " problems") +
         " (see " + outcome.InstallDir + kInstallJournalName + ")";
}

}  // namespace tavora
