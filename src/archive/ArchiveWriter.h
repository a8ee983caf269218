#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "archive/CodecState.h"
#include "archive/CompressionMethod.h"
#include "platform/Stream.h"

namespace tavora {

struct TArchiveEntryOptions {
  TCompressionMethod Method = coLZH5;
  int32_t LockType = kLockNone;       // kLockNone, kLockChecksum or kLockScrambled
  std::optional<uint32_t> DateTime;   // packed DOS date-time; default: the file's, or now
  std::optional<int16_t> Attributes;  // default: the file's, or faArchive
};

// Builds caMulti archives: the header first, then each entry as it is added; Finish fills in
// TotalSize, so the destination must be seekable. An entry whose coded form would not be smaller
// than the data is stored with coNone instead.
class TArchiveWriter {
 public:
  struct Written {
    std::string Name;
    EntryHeader Header;
  };

  // method_id goes into the archive header; key locks the entries that ask for a lock.
  TArchiveWriter(TStream& dest, std::string method_id = "LH5", int32_t key = 0);

  // The name is stored exactly as given.
  void AddMemory(const std::string& name, std::span<const uint8_t> data,
                 const TArchiveEntryOptions& options = {});
  // Reads the file at path (a Windows path); date and attributes default to the file's own.
  void AddFile(const std::string& path, const std::string& name, const TArchiveEntryOptions& options = {});
  void Finish();

  const std::vector<Written>& Entries() const { return entries_; }

 private:
  TStream& dest_;
  int64_t header_position_;
  ArchiveHeader header_;
  int32_t key_;
  int64_t total_size_ = 0;
  TCompThreadSafety work_;
  std::vector<Written> entries_;
};

// Builds an archive in memory: the shape most tests and fuzz seeds need.
struct TMemoryEntry {
  std::string Name;
  std::vector<uint8_t> Data;
  TArchiveEntryOptions Options;
};
std::vector<uint8_t> BuildArchive(const std::vector<TMemoryEntry>& entries, std::string method_id = "LH5",
                                  int32_t key = 0);

}  // namespace tavora
