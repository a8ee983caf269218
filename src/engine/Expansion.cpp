#include "engine/Expansion.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <utility>

#include "archive/SegmentFormat.h"
#include "engine/FileRoutines.h"
#include "engine/Ownership.h"
#include "engine/SetupSession.h"
#include "platform/Files.h"
#include "platform/WinPath.h"

namespace tavora {
namespace {

// The files that travel beside disk.001 and go into WorkDir before anything is expanded.
constexpr const char* kSetupFiles[] = {"setup.exe", "install.cfg", "finstall.cfg"};

// A folder that cannot be created is not an error here: the first write into it fails the stage.
void CreateFolderQuietly(const std::string& folder) {
  try {
    ForceDirectories(folder);
  } catch (const std::exception&) {
  }
}

// The work folder is made anew by this run: whatever stands at its name already (an earlier
// run's folder, a link planted there to lead the expanded files elsewhere) is not used.
void CreateFreshWorkFolder(const std::string& folder) {
  const std::string parent = winpath::FolderPart(
      winpath::WithTrailingBackslash(folder).substr(0, winpath::WithTrailingBackslash(folder).size() - 1));
  CreateFolderQuietly(parent);
  int error = 0;
  if (!CreateDir(folder, &error))
    throw std::runtime_error("Cannot create the work folder " + folder +
                             (error == EEXIST ? ": something stands at its name already" : ""));
  if (ReachedThroughLink(folder))
    throw std::runtime_error("The work folder " + folder + " is reached through a link");
}

}  // namespace

ExpansionFolders ExpansionFoldersOf(const SetupSession& session) {
  const SetupState& state = session.State();
  return {state.SourceDir, state.WorkDir, state.SegTempDir};
}

ExpansionConfigLoader ConfigurationLoaderOf(SetupSession& session) {
  return [&session](const std::string& dir) {
    session.LoadConfiguration(dir);
    return session.State().InstallFiles.size();
  };
}

std::string ExpandedFilePath(const std::string& work_dir, const std::string& filepath) {
  // Stored names come from the medium: only the last part counts, whichever separator a writer
  // used, so a name that carries folders, a drive or ".." stays in WorkDir.
  const std::optional<std::string> name = winpath::SafeNamePart(filepath);
  if (!name) throw EBadStoredName(filepath);
  return work_dir + *name;
}

DistributionExpansion::DistributionExpansion(ExpansionFolders folders,
                                             ExpansionConfigLoader load_configuration,
                                             ExpandProgressView& view, Prompts& prompts,
                                             ExpansionDiagnostics diagnostics)
    : Medium(prompts),
      SegCompEZ1(Medium.Reader()),
      folders_(std::move(folders)),
      load_configuration_(std::move(load_configuration)),
      view_(view),
      prompts_(prompts),
      diagnostics_(std::move(diagnostics)) {
  // The reader's design settings: no folder prompt of its own, no key, and an output file that
  // cannot be created is passed over.
  SegCompEZ1.SegPopUp = false;
  SegCompEZ1.MakeDirectories = false;
  SegCompEZ1.ExceptionOnFileError = false;
  SegCompEZ1.Key = 0;
  // A medium comes from outside: an entry that declares more than the work folder's file system
  // holds is refused before it is written, and a file cut short by its failing entry does not
  // stay behind as if it were whole.
  SegCompEZ1.CheckSpaceBeforeExpand = true;
  SegCompEZ1.RemovePartialFile = true;
  SegCompEZ1.SetSegSize(1440000);
  SegCompEZ1.SegBuildMode = bmRecursive;
  SegCompEZ1.SegCompType = coLZH5;
  SegCompEZ1.SegMultiArc = true;
  Medium.OnSegment = [this](uint16_t number) { SegCompEZ1SegBefore(SegCompEZ1.SegMode(), "", number); };
  Medium.OnPlaceFile = [this](std::string& filepath, const std::string&, size_t) {
    if (Medium.Jobs <= 1) {
      SegCompEZ1CheckFile(filepath, cmExpand);
      return;
    }
    // On a worker: the path alone; the bar follows on this stage's thread.
    filepath = ExpandedFilePath(folders_.WorkDir, filepath);
    placed_.fetch_add(1, std::memory_order_relaxed);
  };
  Medium.OnChunk = [this] {
    CatchUpProgress();
    view_.ProcessMessages();
  };
}

bool DistributionExpansion::ExpandDistribution() {
  view_.ProcessMessages();
  ExpandFailed = false;
  Medium.SetLocation(folders_.SourceDir, "disk", folders_.SegTempDir);
  SegCompEZ1.SetTargetPath(folders_.WorkDir);
  Medium.ClearLists();

  std::string reason;
  bool damaged = false;
  try {
    CreateFreshWorkFolder(folders_.WorkDir);
    CreateFolderQuietly(folders_.SegTempDir);
    if (!volumes_) {
      volumes_ = std::make_shared<MediumVolumes>();
      // The disks in SourceDir's sub-folders and images too; a drive with no disk in it yet is
      // looked at again for each segment.
      if (DirectoryExists(folders_.SourceDir))
        volumes_->Add(folders_.SourceDir, folders_.SourceDir);
      else
        volumes_->AddVolume(FolderVolume(folders_.SourceDir, folders_.SourceDir));
    }
    Medium.SetVolumes(volumes_);
    Medium.OnAskForVolume = AskForVolume;
    placed_ = 0;
    shown_placed_ = 0;
    Medium.Run();
    CatchUpProgress();
    // What tavora test would find: a file the directory lists that the archive never came to
    // (a damaged listing, or a total size of 0 or less, which expands nothing).
    const std::vector<std::string> unreached = Medium.UnreachedListedFiles();
    if (!unreached.empty()) {
      std::string all;
      for (const std::string& problem : unreached) all += (all.empty() ? "" : "; ") + problem;
      throw std::runtime_error(all);
    }
    load_configuration_(folders_.WorkDir);
    Medium.ClearLists();
    ExpandFailed = false;
    return true;
  } catch (const EMediumDamage& error) {
    reason = error.what();
    damaged = true;
  } catch (const EMediumVolume& error) {
    reason = error.what();
    damaged = true;
  } catch (const std::exception& error) {
    reason = error.what();
  } catch (...) {
    reason = "unknown error";
  }
  // The message box says only that the stage failed; which file or volume it was goes to the
  // diagnostics, so that a medium copied by hand can be mended. A damaged medium is named to the
  // user as well: no retry mends a segment that is cut short.
  if (diagnostics_) diagnostics_(reason);
  if (damaged) prompts_.Message(expandprompt::kDamaged, "The medium is damaged: " + reason);
  prompts_.Message(expandprompt::kError, "Error Expanding Files!!");
  Medium.ClearLists();
  ExpandFailed = true;
  return false;
}

void DistributionExpansion::SegCompEZ1SegBefore(TSegMode, const std::string&, uint16_t SegNumber) {
  view_.ProcessMessages();
  const std::string name = SegmentFileName(SegCompEZ1.SegBaseName(), "", SegNumber);
  // Two prompts at most; a volume still missing then is left to the reader's own dialog, whose
  // OK calls this handler again and whose Cancel ends the expansion.
  auto present = [&] {
    return volumes_ ? volumes_->Find(name).has_value() : FileExists(folders_.SourceDir + name);
  };
  for (int shown = 0; shown < 2 && !present(); ++shown)
    prompts_.Message(expandprompt::kInsertDisk,
                     "Please Insert Disk #" + std::to_string(SegNumber) + " into Floppy Drive.");

  if (SegNumber == 1 && !FileExists(folders_.SourceDir + "install.cfg") && volumes_ &&
      volumes_->Find("install.cfg")) {
    // The configuration is on a disk image or in a zip: into WorkDir first, and read there.
    progress_position_ = 0;
    CopySetupFiles();
    const size_t lines = load_configuration_(folders_.WorkDir);
    progress_max_ = static_cast<int>(std::min<size_t>(lines, INT_MAX - 2)) + 2;
    view_.SetProgressBar1Max(progress_max_);
    view_.SetProgressBar1Position(progress_position_);
  } else if (SegNumber == 1) {
    const size_t lines = load_configuration_(folders_.SourceDir);
    // Sized for the files of finstall.cfg and two of the three copies: the bar fills before the
    // last files and stays full.
    progress_max_ = static_cast<int>(std::min<size_t>(lines, INT_MAX - 2)) + 2;
    progress_position_ = 0;
    view_.SetProgressBar1Max(progress_max_);
    view_.SetProgressBar1Position(progress_position_);
    view_.ProcessMessages();
    CopySetupFiles();
  }
  view_.ProcessMessages();
}

void DistributionExpansion::CopySetupFiles() {
  for (const char* name : kSetupFiles) {
    CopySetupFile(name);
    StepProgress();
    view_.ProcessMessages();
  }
}

void DistributionExpansion::CopySetupFile(const std::string& name) {
  const std::string beside = folders_.SourceDir + name;
  if (!FileExists(beside) && volumes_) {
    if (const std::optional<MediumVolumes::Found> found = volumes_->Find(name);
        found && !found->file.folder) {
      const std::unique_ptr<TStream> in = volumes_->Open(*found);
      TFileStream out(folders_.WorkDir + name, fmCreate);
      std::vector<uint8_t> buffer(8192);
      for (int32_t got; (got = in->Read(buffer.data(), static_cast<int32_t>(buffer.size()))) > 0;)
        out.WriteBuffer(buffer.data(), got);
      return;
    }
    if (name == "setup.exe" && !SetupProgram.empty()) {
      // A medium packed without a setup program: the uninstaller installed with it is ours.
      if (!FileExists(SetupProgram))
        throw std::runtime_error(
            "The medium has no setup.exe, and the setup program to install in its place is not at " +
            SetupProgram);
      TFileStream in(SetupProgram, fmOpenRead | fmShareDenyWrite);
      TFileStream out(folders_.WorkDir + name, fmCreate);
      out.CopyFrom(in, 0);
      if (OnNote) OnNote("The medium has no setup.exe: the uninstaller installed is " + SetupProgram);
      return;
    }
  }
  CopyFileToFolder(beside, folders_.WorkDir);
}

void DistributionExpansion::SegCompEZ1CheckFile(std::string& filepath, TCProcessMode) {
  filepath = ExpandedFilePath(folders_.WorkDir, filepath);
  StepProgress();
  view_.ProcessMessages();
}

void DistributionExpansion::CatchUpProgress() {
  // One step per file placed by the workers, as each would have made on its own: the bar goes
  // through the positions it goes through with one job.
  for (const size_t placed = placed_.load(std::memory_order_relaxed); shown_placed_ < placed; ++shown_placed_)
    StepProgress();
}

void DistributionExpansion::StepProgress() {
  // A progress bar stops at its maximum.
  if (progress_position_ < progress_max_) ++progress_position_;
  view_.SetProgressBar1Position(progress_position_);
}

}  // namespace tavora
