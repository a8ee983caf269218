#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/Compress.h"
#include "archive/SegmentFormat.h"
#include "archive/SegmentStream.h"
#include "platform/Prompts.h"
#include "platform/Stream.h"
#include "platform/TemporaryFile.h"

namespace tavora {

// The messages of ESegError.
namespace segmsg {
inline constexpr const char* kAborted = "(TSegCompress) Operation aborted by user";
inline constexpr const char* kStreamOpenFailed = "(TSegCompress) Stream open failed";
inline constexpr const char* kInvalidSegmentId = "(TSegCompress) Invalid Segment ID Header";
inline constexpr const char* kInvalidSetHeader = "(TSegCompress) Invalid Segment Header ID";
inline constexpr const char* kInvalidScanHeader = "(TSegCompress) Invalid Scan ID Header";
inline constexpr const char* kStreamReadFailed = "(TSegCompress) Stream read failed";
inline constexpr const char* kInvalidArchiveHeader = "(TSegCompress) Invalid Archive ID Header";
inline constexpr const char* kInvalidSequence = "(TSegCompress) Invalid Archive sequence number";
// Ours: a directory block that the 8 KB work buffer cannot hold or that would make no progress,
// and a directory archive with no listing file in it.
inline constexpr const char* kInvalidScanLengths =
    "(TSegCompress) Invalid Scan Header: template or record length out of range";
inline constexpr const char* kNoListingFile = "(TSegCompress) Directory archive holds no listing file";
}  // namespace segmsg

// 0 when a component is created, 1 from the start of an expansion on.
using TSegMode = uint8_t;

// One archive of a volume set.
struct TSegArc {
  std::string Template;   // as the writer recorded it
  std::string TargetDir;  // folder part of Template
  uint16_t Index = 0;     // position of its directory block in the set
  uint8_t Kind = 0;       // copied from the directory block, not interpreted
  // Before expansion the entry names of the listing; afterwards the paths written.
  StringList Files;
};

// The descriptors of a set, owned. An OnSegBeforeExpand handler may erase descriptors and names
// of their Files, but must keep the descriptors in ascending Index order.
class TSegArcList : public std::vector<std::unique_ptr<TSegArc>> {
 public:
  void ClearArcs() { clear(); }
};

using TSegBeforeEvent = std::function<void(TSegMode SegMode, const std::string& SegName, uint16_t SegNumber)>;
using TSegAfterEvent = std::function<void(TSegMode SegMode, const std::string& SegName, uint16_t SegNumber)>;
using TSegBeforeExpandEvent = std::function<void(TSegArcList& SegArcList)>;
using TSegAfterArchiveEvent =
    std::function<void(const TSegArcHeader& SegArcHdr, const std::string& Template)>;
using TSegShowProgressEvent = std::function<void(int32_t PercentageDone)>;
// An archive copied out of the set, handed over instead of expanded by the reader.
using TSegArchiveCopiedEvent =
    std::function<void(TSegArc& Arc, const TSegArcHeader& SegArcHdr, TemporaryFile Copy)>;

// Reads a volume set: the set stream (read through a TSegmentStream across the numbered segment
// files) holds a set header, one directory block per archive and then the archives. Missing or
// wrong segments are asked for through Prompts ("seg.mount" for the folder prompt of SegPopUp,
// "seg.retry" for the missing-segment dialog).
class TSegCompress : public TCompress {
 public:
  explicit TSegCompress(Prompts& prompts);
  ~TSegCompress() override;

  // Volume properties, each with the rule of its setter.
  const std::string& SegBaseName() const { return stream_.BaseName; }
  void SetSegBaseName(const std::string& value);  // file-name part, lower-cased; "" -> "SegData"
  const std::string& SegDir() const { return stream_.Dir; }
  void SetSegDir(const std::string& value);  // absolute, lower-cased; "" -> "a:\"
  const std::string& SegExt() const { return stream_.Ext; }
  void SetSegExt(const std::string& value);  // at most 3 characters
  bool SegPopUp = true;
  // Where segments are looked up by name instead of SegDir (folders, disk images, zip files);
  // null for SegDir alone. Not owned.
  void SetVolumes(MediumVolumes* volumes) { stream_.Volumes = volumes; }
  // The missing-segment dialog that lets the user pick a folder or an image (TSegmentStream).
  void SetAskForVolume(std::function<bool(const std::string&, std::string&)> ask) {
    stream_.AskForVolume = std::move(ask);
  }
  int32_t SegSize() const { return seg_size_; }
  void SetSegSize(int32_t value);  // at least 16384
  const std::string& SegTmpDir() const { return seg_tmp_dir_; }
  void SetSegTmpDir(const std::string& value);  // no trailing backslash, lower-cased; "" -> current

  TSegBeforeEvent OnSegBefore;
  TSegAfterEvent OnSegAfter;
  TSegBeforeExpandEvent OnSegBeforeExpand;
  TSegAfterArchiveEvent OnSegAfterArchive;
  TSegShowProgressEvent OnSegShowProgress;
  // When set, each archive copied out of the set is handed to it instead of expanded here, in set
  // order on the reading thread: the handler owns the temporary copy (at
  // TempArchivePath(Arc.Index)) from then on and expands it when and where it likes, with a
  // component of its own. OnSegAfterArchive is then not called.
  TSegArchiveCopiedEvent OnSegArchiveCopied;

  // The owner's user interface: processes pending messages after every chunk read, and
  // repaints the owning form after the folder prompt. Both may stay empty.
  std::function<void()> ProcessMessages;
  std::function<void()> RepaintOwner;

  TSegMode SegMode() const { return seg_mode_; }
  // Asks the running expansion to stop at its next check (after an event returns).
  void Abort() { stream_.Abort(); }

  // Expands the set found through SegDir, SegBaseName and SegExt; list receives one descriptor per
  // archive whose Files hold the paths written.
  void ExpandSegments(TSegArcList& list);

  // The temporary archive in SegTmpDir (disk.$A$ for the base name disk). An OnSegAfterArchive
  // handler may read it: it is deleted only after the handler returns.
  std::string TempArchivePath() const;
  // The temporary copy of the archive numbered index when archives are handed over
  // (OnSegArchiveCopied): one name per archive, so that several can be expanded at once.
  std::string TempArchivePath(uint16_t index) const;

 protected:
  // Expansion steps.
  void RunExpansion(TSegArcList& list);
  uint16_t ReadSetHeader();  // the number of archives
  void ReadScanBlock(TSegArc& arc);
  void ExpandArchiveBlock(TSegArc& arc);

  Prompts& prompts_;

 private:
  class SuspendedEvents;

  void SegRead(void* buffer, int32_t count) { stream_.Read(buffer, count); }
  // Copies count bytes of the set stream into a new temporary archive (or passes over them
  // when to is null), reporting progress when asked.
  void CopySetBytes(TStream* to, int64_t count, bool report_progress);
  void CheckAbort() const { stream_.CheckAbort(); }
  // The set bytes of one archive, copied into TempArchivePath().
  TemporaryFile CopyToTempArchive(const std::string& path, int64_t count, bool report_progress);
  void ReadListing(const std::string& listing_path, TSegArc& arc, int32_t record_length);

  TSegmentStream stream_;
  int32_t seg_size_ = 1440000;
  std::string seg_tmp_dir_;
  TSegMode seg_mode_ = 0;
  std::vector<uint8_t> work_buffer_;
  StringList directory_files_;  // what the directory archive being read wrote into SegTmpDir
};

}  // namespace tavora
