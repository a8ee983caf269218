#include "engine/InstallRun.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "engine/DesktopEntry.h"
#include "engine/Destinations.h"
#include "engine/FileRoutines.h"
#include "engine/IniRegEntries.h"
#include "engine/IniRegEntry.h"
#include "engine/InstallJournal.h"
#include "engine/InstallManifest.h"
#include "engine/InstallPageView.h"
#include "engine/MenuEntries.h"
#include "engine/Ownership.h"
#include "engine/Shortcuts.h"
#include "engine/UninstallLog.h"
#include "engine/UninstallRegistration.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/HiveStore.h"
#include "platform/Interrupt.h"
#include "platform/PlatformError.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/Sha256.h"
#include "platform/WinPath.h"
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
  // What making a folder did, to be recorded in the run's order: the folder and why it could
  // not be made, and the folders made, deepest first.
  struct FolderStep {
    std::string folder;
    std::string failure;
    std::vector<std::string> made;
  };
  // What copying a file gave: its manifest entry (copied, or kept as it was), or why it failed.
  struct CopyResult {
    std::optional<ManifestEntry> entry;
    std::string failed_path;
    std::string failure;
  };
  // Creates folder with its missing parents; a failure is passed over (the copies into it then
  // fail and are listed) but listed itself too.
  void MakeFolder(const std::string& folder) { RecordFolderStep(MakeFolderNow(folder)); }
  FolderStep MakeFolderNow(const std::string& folder);
  void RecordFolderStep(const FolderStep& step);
  // Records a folder the run made (or an earlier run of this installation made) in the manifest.
  void RecordFolder(const std::string& folder);
  // Copies source into folder and records the new file in the manifest.
  void Copy(const std::string& source, const std::string& folder) { RecordCopy(CopyNow(source, folder)); }
  // The copy alone, safe on a worker; RecordCopy then records it in the run's order.
  CopyResult CopyNow(const std::string& source, const std::string& folder) const;
  void RecordCopy(const CopyResult& copied);
  // The manifest entry of the target of source in folder when it already holds source's bytes;
  // none when it must be copied.
  std::optional<ManifestEntry> Unchanged(const std::string& source, const std::string& folder) const;
  void FilesPhase();
  // The files phase with the copies on workers.
  void FilesPhaseOnWorkers();
  void FoldersPhase();

  const InstallInputs& in_;
  InstallJournal view_;
  InstallOutcome outcome_;
  std::string install_dir_;
  std::array<std::string, 4> system_folders_;
  StringList ini_reg_entries_;  // those of the inputs the run may write
  std::unique_ptr<UninstallLog> log_;
  std::unique_ptr<InstallManifestWriter> manifest_;
  // What an earlier run of this installation into the same folder recorded as its own.
  InstallRecord earlier_;
  std::set<std::string> recorded_folders_;
  std::set<std::string> made_folders_;  // as the run names them: one entry per target folder
};

Run::FolderStep Run::MakeFolderNow(const std::string& folder) {
  FolderStep step;
  // A folder made or found whole earlier in this run is not looked up again for each file.
  if (made_folders_.count(folder)) return step;
  // The folders this call makes, deepest first, so an undo and the uninstaller take them away
  // again.
  const std::vector<std::string> missing = FoldersToCreate(folder);
  try {
    ForceDirectories(folder);
    made_folders_.insert(folder);
  } catch (const PlatformError& e) {
    step.folder = folder;
    step.failure = e.what();
  }
  // Also after a failure: the parents made before it stay to be undone.
  for (const std::string& made : missing)
    if (DirectoryExists(made)) step.made.push_back(made);
  return step;
}

void Run::RecordFolderStep(const FolderStep& step) {
  if (!step.failure.empty()) Problem(step.folder, step.failure);
  for (const std::string& made : step.made) {
    outcome_.CreatedFolders.push_back(made);
    RecordFolder(made);
  }
}

void Run::RecordFolder(const std::string& folder) {
  if (!manifest_ || !recorded_folders_.insert(NormalPath(folder)).second) return;
  try {
    manifest_->AddFolder(folder);
  } catch (const PlatformError& e) {
    Problem(folder, e.what());
  }
}

Run::CopyResult Run::CopyNow(const std::string& source, const std::string& folder) const {
  CopyResult result;
  if (in_.KeepUnchangedFiles) {
    // Measured once: the entry of a target left as it is comes from that comparison.
    if ((result.entry = Unchanged(source, folder))) return result;
  }
  try {
    result.entry = CopyFileToFolder(source, folder);
  } catch (const PlatformError& e) {
    result.failed_path = winpath::WithTrailingBackslash(folder) + NamePart(source);
    result.failure = e.what();
  }
  return result;
}

void Run::RecordCopy(const CopyResult& copied) {
  if (!copied.entry) {
    Problem(copied.failed_path, copied.failure);
    return;
  }
  try {
    manifest_->Add(*copied.entry);
  } catch (const PlatformError& e) {
    Problem(copied.entry->Path, e.what());
  }
}

std::optional<ManifestEntry> Run::Unchanged(const std::string& source, const std::string& folder) const {
  try {
    const std::string dest = winpath::WithTrailingBackslash(ExpandFileName(folder)) + NamePart(source);
    if (ReachedThroughLink(dest)) return std::nullopt;
    const std::optional<int64_t> size = FileSizeOf(dest);
    if (!size || size != FileSizeOf(source)) return std::nullopt;
    ManifestEntry kept = MeasureFile(dest);
    if (kept.Size != static_cast<uint64_t>(*size) || kept.Sha256 != Sha256::OfFile(source))
      return std::nullopt;
    return kept;
  } catch (const PlatformError&) {
    return std::nullopt;  // copied as usual, which reports what is wrong
  }
}

void Run::FilesPhase() {
  if (in_.Jobs > 1) {
    FilesPhaseOnWorkers();
    return;
  }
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

namespace {

// Workers that run the copies of the files phase, each handed over with a slot for its result.
template <typename Result>
class CopyWorkers {
 public:
  struct Slot {
    Result result;
    bool done = false;
  };

  explicit CopyWorkers(unsigned count) {
    const WorkerSignalMask no_signals;  // Ctrl-C stays with the run's thread
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~CopyWorkers() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  CopyWorkers(const CopyWorkers&) = delete;
  CopyWorkers& operator=(const CopyWorkers&) = delete;

  void Submit(const std::shared_ptr<Slot>& slot, std::function<Result()> work) {
    bool wake = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back({slot, std::move(work)});
      wake = idle_ > 0;  // a busy worker takes it next anyway: no wake-up per file
    }
    if (wake) wake_.notify_one();
  }
  // Until the slot's copy is done.
  void Wait(Slot& slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!slot.done) {
      ++waiting_;
      done_.wait(lock, [&slot] { return slot.done; });
      --waiting_;
    }
  }

 private:
  struct Task {
    std::shared_ptr<Slot> slot;
    std::function<Result()> work;
  };
  void Work() {
    for (;;) {
      Task task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ++idle_;
        wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty()) return;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      Result result = task.work();
      bool wake = false;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        task.slot->result = std::move(result);
        task.slot->done = true;
        wake = waiting_ > 0;
      }
      if (wake) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Task> queue_;
  bool closing_ = false;
  size_t idle_ = 0;     // workers waiting for a copy
  size_t waiting_ = 0;  // callers of Wait waiting for a slot
  std::vector<std::thread> threads_;
};

}  // namespace

void Run::FilesPhaseOnWorkers() {
  // The main thread walks the targets as the phase does in turn (the bar, the captions, the
  // folders, the log) and hands each copy to a worker; what each target made is recorded in the
  // targets' order once its copy is done, so the manifest and the problems come out as with one
  // copy at a time. A copy waits for an earlier one in flight that writes or reads its file.
  using Workers = CopyWorkers<CopyResult>;
  struct Pending {
    FolderStep folder;
    std::shared_ptr<Workers::Slot> copy;  // none for a line that only makes a folder
    std::string source_key;
    std::string dest_key;
  };
  // Enough in flight to keep the workers busy while this thread walks on.
  const size_t window = static_cast<size_t>(in_.Jobs) * 16;
  std::deque<Pending> pending;
  Workers workers(in_.Jobs);
  auto record_first = [&] {
    Pending& first = pending.front();
    RecordFolderStep(first.folder);
    if (first.copy) {
      workers.Wait(*first.copy);
      RecordCopy(first.copy->result);
    }
    pending.pop_front();
  };
  auto conflicts = [&](const std::string& source_key, const std::string& dest_key) {
    return std::any_of(pending.begin(), pending.end(), [&](const Pending& p) {
      return p.copy && (p.dest_key == dest_key || p.dest_key == source_key || p.source_key == dest_key);
    });
  };
  try {
    for (const std::string& target : outcome_.TargetFiles) {
      const std::string name = NamePart(target);
      std::string folder = FolderPart(target);
      if (folder.empty()) folder = install_dir_;
      const std::string source = in_.WorkDir + name;
      view_.StepProgressBar1();
      if (name.empty()) {
        view_.SetDest1Caption("Creating Directories .. ");
        view_.ProcessMessages();
        Pending made{MakeFolderNow(folder), nullptr, {}, {}};
        if (!IsSystemFolder(folder)) {
          log_->Log("Folder", folder);
          log_->Log("Files", folder + "*.*");
        }
        pending.push_back(std::move(made));
      } else {
        view_.SetDest1Caption("Installing : " + name);
        view_.ProcessMessages();
        Pending copy{MakeFolderNow(folder), std::make_shared<Workers::Slot>(), winpath::ToUpper(source),
                     winpath::ToUpper(winpath::WithTrailingBackslash(ExpandFileName(folder)) + name)};
        log_->Log("Files", IsSystemFolder(folder) ? folder + name : folder + "*.*");
        while (!pending.empty() && conflicts(copy.source_key, copy.dest_key)) record_first();
        workers.Submit(copy.copy, [this, source, folder] { return CopyNow(source, folder); });
        pending.push_back(std::move(copy));
      }
      while (pending.size() > window) record_first();
    }
    while (!pending.empty()) record_first();
  } catch (...) {
    // Stopped early: nothing more is handed out, the copies handed out finish (they are those a
    // run of one copy at a time had made by this point), and all is recorded for the undo.
    while (!pending.empty()) record_first();
    throw;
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
    for (const std::string& created : made.CreatedFolders) RecordFolder(created);
    for (const std::string& link : made.Links) {
      try {
        manifest_->AddLink(link);
        manifest_->AddLinkTarget({link, links.RunProgram});
      } catch (const PlatformError& e) {
        Problem(link, e.what());
      }
    }
    // In a Wine prefix, the menu entries of the host's desktop for those links, as Wine makes them.
    if (Environment::Current().IsWinePrefix() && !made.Links.empty()) {
      const MenuEntryReport menu = MakeMenuEntries(made.Links, links.RunProgram, FolderPart(links.RunProgram),
                                                   DesktopPlaces::FromEnvironment());
      for (const std::string& problem : menu.Problems) Problem(links.ProgramName, problem);
      try {
        for (const MenuFile& file : menu.Files) manifest_->AddMenuFile(file);
        for (const std::string& made_folder : menu.Folders) manifest_->AddMenuFolder(made_folder);
      } catch (const PlatformError& e) {
        Problem(links.ProgramName, e.what());
      }
    }
    view_.ProcessMessages();
  }
}

InstallOutcome Run::Go() {
  // The last guard, whoever chose the folder: nothing is made in a folder of the system's own
  // (its log, its undo and its uninstaller would treat that folder as the installation's).
  if (std::string refusal = RefusedInstallFolder(in_.InstallDir); !refusal.empty()) {
    outcome_.Error = std::move(refusal);
    outcome_.InstallDir = in_.InstallDir;
    return outcome_;
  }
  // 1. Lamps.
  view_.SetShapeColor(1, clLime);
  view_.SetShapeColor(2, clRed);
  view_.SetShapeColor(3, clRed);
  // 5 (resolved first, the maximum needs the count). The three setup files go last, so that the
  // uninstaller finds them in the installation folder.
  ResolvedTargets resolved;
  {
    // The copy with the setup files lives only until it is resolved.
    StringList install_files = in_.InstallFiles;
    for (const char* file : kSetupFiles)
      install_files.push_back("Installation Directory," + in_.WorkDir + file);
    resolved = ResolveTargets(install_files, in_.InstallDir);
  }
  install_dir_ = resolved.InstallDir;
  outcome_.InstallDir = install_dir_;
  outcome_.TargetFiles = std::move(resolved.Targets);
  // What the medium names outside what it may write is passed over as a problem, like a copy
  // that fails; the rest installs.
  for (const RefusedTarget& refused : resolved.Refused) Problem(refused.Target, refused.Reason);
  for (size_t n = 0; n < in_.IniRegEntries.size(); ++n) {
    const std::string& text = in_.IniRegEntries[n];
    std::string refusal = ParseIniRegEntry(text).Refusal();
    if (refusal.empty())
      ini_reg_entries_.push_back(text);
    else
      Problem("INIREG " + std::to_string(n) + "=" + text, refusal);
  }

  try {
    // 2. A fresh log; the manifest beside it. What an earlier run into this folder recorded as
    // made by it stays the installation's: its folders and the INI files it created.
    const std::string manifest_file = install_dir_ + kInstallManifestName;
    if (!ReachedThroughLink(manifest_file)) {
      try {
        earlier_ = ReadInstallRecord(manifest_file);
      } catch (const PlatformError&) {
      }
    }
    log_ = std::make_unique<UninstallLog>(install_dir_ + kUninstallLogName);
    manifest_ = std::make_unique<InstallManifestWriter>(manifest_file);
    // The folder that holds the log is made before anything is logged: a first target outside
    // it (in the System folder, say) would otherwise find no place for its log line.
    MakeFolder(install_dir_);
    for (const std::string& folder : earlier_.Folders)
      if (DirectoryExists(folder)) RecordFolder(folder);
    // 3.
    ResetIniRegTargets(ini_reg_entries_, earlier_, view_);
    // 4. Exactly the advances below: one per target (the setup files included), per [Desktop]
    // entry and per INIREG entry.
    outcome_.ProgressMax =
        static_cast<int>(outcome_.TargetFiles.size() + in_.DesktopItems.size() + ini_reg_entries_.size());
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
    // 14, 15, 16. The entries and the registration change each hive and INI file in memory,
    // and each is written once at the end. A run that fails or is interrupted on the way still
    // writes what it changed before, as each change on its own did, for the undo to remove.
    RegistryBatch registry_batch;
    ProfileBatch profile_batch;
    auto save = [&] {
      try {
        profile_batch.Commit();
      } catch (...) {
        registry_batch.Commit();
        throw;
      }
      registry_batch.Commit();
    };
    try {
      ApplyIniRegEntries(ini_reg_entries_, *log_, *manifest_, earlier_, view_);
      // The registration points at the uninstaller: without it the installation could not be
      // removed, so a run whose copy of it failed ends here, to be undone.
      if (!FileExists(install_dir_ + kSetupFiles[0]))
        throw PlatformError("The uninstaller " + install_dir_ + kSetupFiles[0] + " was not installed");
      std::string why;
      if (!RegisterUninstaller(install_dir_, in_.Title, view_, &why))
        Problem(UninstallKeyPath(in_.Title), "The uninstall registration could not be written: " + why);
    } catch (...) {
      try {
        save();
      } catch (const PlatformError&) {
        // The first failure is the one to report.
      }
      throw;
    }
    save();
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
  return std::move(outcome_);  // the run ends here: its lists are handed on, not copied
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
  if (count == 0) return "Installation Completed:";
  return "Installation Completed: " + std::to_string(count) + (count == 1 ? " problem" : " problems") +
         " (see " + outcome.InstallDir + kInstallJournalName + ")";
}

}  // namespace tavora
