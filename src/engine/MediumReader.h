#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "archive/MediumVolumes.h"
#include "archive/SegCompEZ.h"
#include "platform/Prompts.h"

namespace tavora {

// One archive as the volume set describes it, filled while the set is read.
struct MediumArchiveReport {
  std::string templ;
  uint8_t kind = 0;
  StringList listed;        // the names of its directory block (kept only with OnArchiveDone)
  TArchiveListing entries;  // filled by ListAndCheckArchive
  std::vector<std::string> problems;
  // "TEMPLATE: NAME: listed in the directory but not in the archive", once the archive was read.
  std::vector<std::string> unreached;
};

// Workers for reading a medium: one per processor.
unsigned DefaultJobs();

// An entry of the medium that failed; the message names the stored file, so that a damaged or
// hostile medium can be mended.
class EMediumEntry : public std::runtime_error {
 public:
  EMediumEntry(const std::string& stored, const std::string& message)
      : std::runtime_error(message), stored_(stored) {}
  const std::string& Stored() const { return stored_; }

 private:
  std::string stored_;
};

// The reader of a distribution medium as every reader of one wires it: the setup's expansion
// stage and tavora list, test and extract. It owns the volume-set component and adds what the
// component alone does not hold:
// - a first segment that is no segment at all is named as such instead of as a failed open;
// - an entry that fails names its stored file;
// - an entry whose expanded size is not the size it declares fails (a method without a
//   decoder writes nothing and its checksum of nothing can match), and its file goes when the
//   owner asked for RemovePartialFile;
// - a name the directory block lists that the archive never came to (damage, or a total size
//   of 0 or less, which expands nothing) is reported by UnreachedListedFiles.
// The owner sets the component's own properties (Key, ExceptionOnFileError, ...) through
// Reader() and its hooks below; it does not set the component's events itself.
//
// Without OnArchiveDone, each archive copied out of the set is expanded by a component of its
// own: on the reading thread with Jobs 1, else on up to Jobs workers while the reading thread
// goes on with the set (at most Jobs archives in flight). Everything written is as with Jobs 1:
// an archive waits for every earlier one in flight that may write a file of the same name, the
// first archive that fails gives the error (the archives before it still finish, those after it
// stop), and an interruption stops them all. The names of each archive are held compactly and
// the written paths not at all.
class MediumReader {
 public:
  explicit MediumReader(Prompts& prompts);
  ~MediumReader();
  MediumReader(const MediumReader&) = delete;
  MediumReader& operator=(const MediumReader&) = delete;

  TSegCompEZ& Reader();
  // Archives expanded at once (see above); 1 expands each on the calling thread.
  unsigned Jobs = 1;
  // SegDir and SegBaseName of the set, and the folder of the component's temporary archives.
  void SetLocation(const std::string& seg_dir, const std::string& base_name, const std::string& temp_dir);
  // The volumes the segments are found on (folders, disk images, zip files); without them, the
  // folder SegDir alone.
  void SetVolumes(std::shared_ptr<MediumVolumes> volumes);
  MediumVolumes& Volumes();

  // Hooks, each optional.
  // After every chunk read, and while waiting for the workers: messages, interruption.
  std::function<void()> OnChunk;
  std::function<void(uint16_t)> OnSegment;       // before every attempt to open the numbered segment
  std::function<void(TSegArcList&)> OnArchives;  // the set's descriptors before any archive
  // Each archive counts twice: copied out of the set, then expanded entry by entry.
  std::function<void(int64_t done, int64_t total, const std::string& templ)> OnProgress;
  // Where a stored file of the archive numbered archive goes (path holds the component's
  // proposal; "" skips the file). With Jobs above 1 it runs on the workers, several at once.
  std::function<void(std::string& path, const std::string& stored, size_t archive)> OnPlaceFile;
  // After each archive, while its temporary copy (Reader().TempArchivePath()) can still be read.
  std::function<void(MediumArchiveReport&)> OnArchiveDone;
  // The missing-segment dialog with a way to pick where the disk is (a folder or an image, as a
  // Windows path); unset, the component's own "seg.retry" dialog.
  std::function<bool(const std::string& message, std::string& picked)> OnAskForVolume;
  // Free bytes of the host file system that will hold a path; unset, the host is asked. Tests
  // stand in for a full disk here.
  std::function<double(const std::string& path)> FolderFreeBytes;

  // Reads the whole set. Errors propagate: ESegError from the component, EMediumEntry for an
  // entry that failed, anything a hook throws.
  void Run();
  // Empties the component's descriptor list and SegSource.
  void ClearLists();

  std::vector<MediumArchiveReport>& Reports() { return reports_; }
  const std::vector<MediumArchiveReport>& Reports() const { return reports_; }
  size_t Current() const { return current_; }
  int Segments() const { return segments_; }
  // "TEMPLATE: NAME: listed in the directory but not in the archive", for every listed name of
  // the archives read that no entry was placed for.
  std::vector<std::string> UnreachedListedFiles() const;
  // For a read that gave up on a segment: which one is missing, and whether the set merely
  // ends early or a segment in between is gone.
  std::string ExplainMissingSegment() const;
  // A segment that the sizes of the set's segments show to be cut short ("disk.002 is 8,000
  // bytes, shorter than its archive says"): one shorter than the longest that is followed by
  // another, or, when a segment past the last one is wanted, the last. Empty when none is.
  std::string ShortSegment(uint32_t wanted = 0) const;

 private:
  class Component;
  class Expander;
  struct Job;
  struct JobFailed;
  struct PlacedEntry {
    uint32_t stored = 0;   // in ArchiveState::text: the component's proposal (template folder, name)
    uint32_t path = 0;     // in ArchiveState::text: where it went
    int32_t written = -1;  // bytes the decoder gave; -1 when no file was written
  };
  // The entries of the archive being expanded, compactly: an archive of thousands of files.
  struct ArchiveState {
    std::vector<PlacedEntry> placed;  // in order
    std::string text;                 // the names of placed, each ended by a zero byte
    bool entry_open = false;
    std::vector<uint64_t> reached;  // NameHash of the stored names placed, without the folder
    std::string_view Stored(const PlacedEntry& entry) const { return text.c_str() + entry.stored; }
    std::string_view Path(const PlacedEntry& entry) const { return text.c_str() + entry.path; }
  };
  void ShowProgress(int32_t within_archive);
  void FinishEntry(ArchiveState& state, int32_t written);
  void CheckSizesOfArchive(ArchiveState& state, TCompress& reader, const std::string& archive_path);
  void PlaceEntry(ArchiveState& state, std::string& path, size_t archive);
  std::vector<std::string> Unreached(const std::string& templ, const std::vector<std::string_view>& listed,
                                     ArchiveState& state) const;
  [[noreturn]] void Explain(std::exception_ptr error, ArchiveState& state);
  void Wire();
  // The handing over of archives to their own components (no OnArchiveDone).
  void KeepListingsCompact(TSegArcList& list);
  void HandOver(TSegArc& arc, TemporaryFile copy);
  void Expand(Job& job);
  void RunJob(Job& job);
  void Reap();
  bool AnyFailed();
  void WaitAWhile();
  [[noreturn]] void FailFromJobs();
  void SettleJobs(std::exception_ptr error);
  void StopJobs(size_t after);
  void JoinJobs();
  // Before segment number is opened: a segment past the last one the set's segments prove to
  // exist is never asked for; the set is damaged instead.
  void CheckSegmentWanted(uint16_t number);
  // The segment last asked for, when a file of another number stands at its name.
  std::string SwappedSegment() const;
  // The sizes of disk.001, disk.002, ... as far as they are files, in order.
  std::vector<int64_t> SegmentSizes() const;

  std::unique_ptr<Component> component_;
  std::shared_ptr<MediumVolumes> volumes_;
  std::vector<MediumArchiveReport> reports_;
  ArchiveState state_;  // of the archive the component expands itself
  size_t current_ = 0;
  // Handed over: each archive's names, NUL-separated, until it is read.
  std::vector<std::string> listings_;
  std::deque<std::unique_ptr<Job>> jobs_;  // in flight, in set order
  std::mutex mutex_;
  std::condition_variable job_done_;
  size_t finished_ = 0;  // archives handed over and read
  int64_t shown_progress_ = -1;
  int segments_ = 0;
};

// The first segment must start with a segment identifier; anything else is not a medium, which
// the component itself could only report as a failed open. A missing one is left to the reader.
void CheckFirstSegment(const std::string& seg_dir, const std::string& base_name);

// A count as people read it: 8,000.
std::string WithThousands(int64_t value);

using MediumChecksumList = std::map<std::string, std::string>;

// The segment files that disk.sha256 lists, checked against the folder: a key that names no
// plain file of the folder, a digest that differs and (when missing_counts) a missing segment.
std::vector<std::string> SegmentChecksumProblems(const std::string& seg_dir, const MediumChecksumList& sums,
                                                 bool missing_counts);
// The same on the volumes of a medium: a name that is a folder, or is missing, on every volume.
std::vector<std::string> SegmentChecksumProblems(MediumVolumes& volumes, const MediumChecksumList& sums,
                                                 bool missing_counts);
// disk.sha256 of a medium, found on its volumes as a segment is; none when it has none.
std::optional<MediumChecksumList> ReadMediumChecksums(MediumVolumes& volumes);

// Lists an archive that the reader has just copied out (from an OnArchiveDone hook) and, with
// check, expands every entry to nowhere as the expansion would: checksum, size, entries past
// the archive's total size, and with sums the SHA-256 recorded for each stored file of the
// archive numbered archive. Problems go to the report.
void ListAndCheckArchive(TSegCompress& reader, MediumArchiveReport& report, bool check,
                         const MediumChecksumList* sums = nullptr, size_t archive = 0);

}  // namespace tavora
