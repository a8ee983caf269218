#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "archive/SegCompEZ.h"
#include "engine/ExpandProgressView.h"
#include "engine/MediumReader.h"
#include "platform/Prompts.h"

namespace tavora {

// The folders the expansion stage works with, each ending in a backslash.
struct ExpansionFolders {
  std::string SourceDir;   // the medium: disk.001 (or the floppy drive) with the setup files
  std::string WorkDir;     // where every expanded file and the three setup files land
  std::string SegTempDir;  // the reader's temporary archives
};

// Reads install.cfg and finstall.cfg of a folder into the setup state; returns how many entries
// InstallFiles holds afterwards (the expansion progress is sized from it).
using ExpansionConfigLoader = std::function<size_t(const std::string& dir)>;

class SetupSession;
// The stage as a session runs it: the session's folders, and a loader that reads the
// configuration into the session (SetupSession::LoadConfiguration) and counts its files for the
// progress bar.
ExpansionFolders ExpansionFoldersOf(const SetupSession& session);
ExpansionConfigLoader ConfigurationLoaderOf(SetupSession& session);

// Receives the reason behind "Error Expanding Files!!", which the message box does not show.
using ExpansionDiagnostics = std::function<void(const std::string& reason)>;

// Prompt identities of the stage.
namespace expandprompt {
inline constexpr const char* kInsertDisk =
    "expand.insert-disk";                              // "Please Insert Disk #n into Floppy Drive."
inline constexpr const char* kError = "expand.error";  // "Error Expanding Files!!"
// What is wrong with a damaged medium, before "Error Expanding Files!!": which segment or
// image, and how ("disk.002 is 8,000 bytes, shorter than its archive says").
inline constexpr const char* kDamaged = "expand.damaged";
}  // namespace expandprompt

// A stored file whose name part names no file ("", "." or ".."); it fails the expansion.
class EBadStoredName : public std::runtime_error {
 public:
  explicit EBadStoredName(const std::string& stored_path)
      : std::runtime_error("Stored file \"" + stored_path + "\" has no usable file name") {}
};

// Where a file of the distribution is written: WorkDir followed by the name part of the path the
// reader proposes (the text after its last backslash, slash or colon), so that no stored name can
// reach outside WorkDir. Throws EBadStoredName when that name part is empty, "." or "..".
std::string ExpandedFilePath(const std::string& work_dir, const std::string& filepath);

// The expansion stage of setup in install mode: unpacks the volume set disk.001, disk.002, ...
// of SourceDir into WorkDir, file names only, copies setup.exe, install.cfg and finstall.cfg
// beside them, and loads the configuration from WorkDir. The owner's dialog shows the progress
// view; every message box goes through Prompts. Owns its reader: the medium reader that tavora
// list, test and extract use too, whose component is SegCompEZ1.
class DistributionExpansion {
 public:
  DistributionExpansion(ExpansionFolders folders, ExpansionConfigLoader load_configuration,
                        ExpandProgressView& view, Prompts& prompts, ExpansionDiagnostics diagnostics = {});

  // Runs the whole stage; true when the medium was expanded. Any failure is reported as "Error
  // Expanding Files!!" (its reason goes to the diagnostics) and leaves ExpandFailed true; the
  // caller then ends the program.
  bool ExpandDistribution();

  // Before the reader opens a volume: asks at most twice for a missing one; before volume 1 also
  // loads the medium's configuration, sizes the progress and copies the three setup files.
  void SegCompEZ1SegBefore(TSegMode SegMode, const std::string& SegName, uint16_t SegNumber);
  // For every file the reader is about to write: redirects it into WorkDir and advances the
  // progress.
  void SegCompEZ1CheckFile(std::string& filepath, TCProcessMode mode);

  // The volumes the medium is read from; unset, SourceDir with the disks in its sub-folders and
  // images (disk1\, disk2.img). The three setup files are taken from SourceDir when they lie
  // there, else from the volume that holds them.
  void SetVolumes(std::shared_ptr<MediumVolumes> volumes) { volumes_ = std::move(volumes); }
  // A medium packed without setup.exe: this setup program (a Windows path) goes into WorkDir in
  // its place, and OnNote says so. Empty: such a medium fails as the setup's own does.
  std::string SetupProgram;
  // The missing-disk dialog of a front end that can browse: OK, Cancel, or a folder or image
  // picked for the disk (MediumReader::OnAskForVolume). Unset, the reader's own dialog.
  std::function<bool(const std::string& message, std::string& picked)> AskForVolume;
  std::function<void(const std::string&)> OnNote;

  bool ExpandFailed = false;
  // The reader; Medium.Jobs archives are expanded at once (1 unless the owner sets it).
  MediumReader Medium;
  TSegCompEZ& SegCompEZ1;

 private:
  void StepProgress();
  // With workers (Medium.Jobs above 1): the steps of the files they placed since last time.
  void CatchUpProgress();
  // The three setup files into WorkDir, from SourceDir or the volumes.
  void CopySetupFiles();
  void CopySetupFile(const std::string& name);

  std::shared_ptr<MediumVolumes> volumes_;
  ExpansionFolders folders_;
  ExpansionConfigLoader load_configuration_;
  ExpandProgressView& view_;
  Prompts& prompts_;
  ExpansionDiagnostics diagnostics_;
  int progress_max_ = 100;
  int progress_position_ = 0;
  std::atomic<size_t> placed_{0};  // files the workers placed
  size_t shown_placed_ = 0;        // of those, stepped on the bar
};

}  // namespace tavora
