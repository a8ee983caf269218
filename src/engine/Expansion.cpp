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
  Medium.OnPlaceFile = [this](std::string& filepath, const std::string&) {
    SegCompEZ1CheckFile(filepath, cmExpand);
  };
  Medium.OnChunk = [this] { view_.ProcessMessages(); };
}

bool DistributionExpansion::ExpandDistribution() {
  view_.ProcessMessages();
  ExpandFailed = false;
  Medium.SetLocation(folders_.SourceDir, "disk", folders_.SegTempDir);
  SegCompEZ1.SetTargetPath(folders_.WorkDir);
  Medium.ClearLists();

  std::string reason;
  try {
    CreateFreshWorkFolder(folders_.WorkDir);
    CreateFolderQuietly(folders_.SegTempDir);
    Medium.Run();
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
  } catch (const std::exception& error) {
    reason = error.what();
  } catch (...) {
    reason = "unknown error";
  }
  // The message box says only that the stage failed; which file or volume it was goes to the
  // diagnostics, so that a medium copied by hand can be mended.
  if (diagnostics_) diagnostics_(reason);
  prompts_.Message(expandprompt::kError, "Error Expanding Files!!");
  Medium.ClearLists();
  ExpandFailed = true;
  return false;
}

void DistributionExpansion::SegCompEZ1SegBefore(TSegMode, const std::string&, uint16_t SegNumber) {
  view_.ProcessMessages();
  const std::string path = folders_.SourceDir + SegmentFileName(SegCompEZ1.SegBaseName(), "", SegNumber);
  // Two prompts at most; a volume still missing then is left to the reader's own dialog, whose
  // OK calls this handler again and whose Cancel ends the expansion.
  for (int shown = 0; shown < 2 && !FileExists(path); ++shown)
    prompts_.Message(expandprompt::kInsertDisk,
                     "Please Insert Disk #" + std::to_string(SegNumber) + " into Floppy Drive.");

  if (SegNumber == 1) {
    const size_t lines = load_configuration_(folders_.SourceDir);
    // Sized for the files of finstall.cfg and two of the three copies: the bar fills before the
    // last files and stays full.
    progress_max_ = static_cast<int>(std::min<size_t>(lines, INT_MAX - 2)) + 2;
    progress_position_ = 0;
    view_.SetProgressBar1Max(progress_max_);
    view_.SetProgressBar1Position(progress_position_);
    view_.ProcessMessages();
    for (const char* name : kSetupFiles) {
      CopyFileToFolder(folders_.SourceDir + name, folders_.WorkDir);
      StepProgress();
      view_.ProcessMessages();
    }
  }
  view_.ProcessMessages();
}

void DistributionExpansion::SegCompEZ1CheckFile(std::string& filepath, TCProcessMode) {
  filepath = ExpandedFilePath(folders_.WorkDir, filepath);
  StepProgress();
  view_.ProcessMessages();
}

void DistributionExpansion::StepProgress() {
  // A progress bar stops at its maximum.
  if (progress_position_ < progress_max_) ++progress_position_;
  view_.SetProgressBar1Position(progress_position_);
}

}  // namespace tavora
