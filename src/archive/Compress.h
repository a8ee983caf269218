#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/ArchiveErrors.h"
#include "archive/ArchiveFormat.h"
#include "archive/CodecState.h"
#include "archive/CompressionMethod.h"
#include "platform/Stream.h"

namespace tavora {

using StringList = std::vector<std::string>;

// What an OnCheckFile handler is asked about; expansion passes cmExpand (ordinal 1).
enum TCProcessMode : uint8_t { cmCompress = 0, cmExpand = 1 };

// Custom-method encoder of the writing direction; never called while expanding.
using TCompressEvent = std::function<void(TStream& dest, TStream& source, std::string& CompressID,
                                          int32_t& Outputsize, int32_t& checksum)>;
// Custom-method decoder for coCustom entries: reads exactly Sourcesize bytes, writes the file
// and sets checksum to the value its encoder stored.
using TExpandEvent = std::function<void(TStream& dest, TStream& source, int32_t Sourcesize, int32_t Destsize,
                                        const std::string& CompressID, int32_t& checksum)>;
// Lets the owner change the path of a file about to be written: "" skips it, "*" ends the run.
using TFilenameCheckEvent = std::function<void(std::string& filepath, TCProcessMode mode)>;
// Accepts a method identifier outside the built-in table (it then counts as coCustom).
using TRecognizeEvent = std::function<void(const std::string& CompressID, bool& recognized)>;

// One entry of an archive listing: copied from its EntryHeader, plus where that header starts.
struct TCompressedFileInfo {
  uint32_t DateTime = 0;
  int16_t Attributes = 0;
  int32_t ExpandedSize = 0;
  int32_t CompressedSize = 0;
  uint8_t EntryMethod = 0;
  int32_t StoredChecksum = 0;
  int32_t HeaderOffset = 0;
  bool Locked = false;
};

// A listing item: the entry name as stored and its information.
struct TListedEntry {
  std::string Name;
  TCompressedFileInfo Info;
};
using TArchiveListing = std::vector<TListedEntry>;

// The archive component: reads multi-file archives ("ZELK", caMulti) and expands their entries
// through ProcessStream. Properties are plain members and read afresh at each step, so an owner
// (or a derived component) may change them and the events between calls.
class TCompress {
 public:
  TCompress();
  virtual ~TCompress();
  TCompress(const TCompress&) = delete;
  TCompress& operator=(const TCompress&) = delete;

  // Events.
  TCompressEvent OnCompress;
  TExpandEvent OnExpand;
  TFilenameCheckEvent OnCheckFile;
  TRecognizeEvent OnRecognize;
  TShowProgressEvent OnShowProgress;

  // Properties.
  const std::string& TargetPath() const { return target_path_; }
  // Appends a backslash to a non-empty value that lacks one.
  void SetTargetPath(std::string value);
  bool MakeDirectories = false;
  bool ExceptionOnFileError = false;
  int32_t Key = 0;
  bool CheckSpaceBeforeExpand = false;
  // When an entry fails part-way its file is deleted instead of kept with what was written
  // (the setup keeps it, as it always did; tavora extract must not leave a cut file behind).
  bool RemovePartialFile = false;

  // Single entries.
  void ReadArchiveHeader(TStream& source, ArchiveHeader& header, std::string& method_id);
  TCompressionMethod MethodFromId(const std::string& id);
  bool ReadEntryHeader(TStream& source, EntryHeader& header, std::string& name);
  void ExpandEntry(TStream& dest, TStream& source, int32_t source_size, int32_t dest_size, int32_t checksum,
                   uint8_t entry_method, const std::string& method_id, int32_t lock_type);

  // Whole archives.
  void ListArchiveStream(TStream& source, TArchiveListing& list);
  void ListArchiveFile(const std::string& file_name, TArchiveListing& list);
  // files: the names to expand (nullptr: all); on success replaced by the paths written.
  void ExpandArchiveStream(TStream& source, StringList* files);
  void ExpandArchiveFile(const std::string& file_name, StringList* files);

  static bool NameInList(const StringList& list, const std::string& name);
  static void MakeFolderPath(std::string path);
  int32_t FreeSpaceFor(const std::string& path);
  // Free bytes of drive 1 = A, 2 = B, ..., 0 = the current drive; -1 when unknown. Virtual so a
  // test can stand in for a full disk.
  virtual double DriveFreeBytes(int drive);
  // Free bytes of the host file system that will hold path (its nearest existing folder); -1
  // when unknown. A drive is a host folder, and a target below it may sit on another file system
  // (Z: is the host's "/", with /tmp or /home mounted apart): the drive alone can promise room
  // the target does not have. Virtual for the same reason as DriveFreeBytes.
  virtual double FolderFreeBytes(const std::string& path);

 protected:
  TCompThreadSafety& Work() { return *work_; }

 private:
  std::unique_ptr<TCompThreadSafety> work_;
  std::string target_path_;
};

}  // namespace tavora
