#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "archive/CodecState.h"
#include "archive/CompressionMethod.h"
#include "platform/SpillStream.h"
#include "platform/Stream.h"

namespace tavora {

struct TArchiveEntryOptions {
  TCompressionMethod Method = coLZH5;
  int32_t LockType = kLockNone;       // kLockNone, kLockChecksum or kLockScrambled
  std::optional<uint32_t> DateTime;   // packed DOS date-time; default: the file's, or now
  std::optional<int16_t> Attributes;  // default: the file's, or faArchive
  // Expand each entry again as soon as it is coded, checking its checksum and key (the coding
  // thread does it, so a parallel pack reads back in parallel too): see TCodedEntry::ReadBack.
  bool ReadBack = false;
  // Take the SHA-256 of the data from the bytes the coder reads (see TCodedEntry::Sha256), so a
  // checksum list of the stored files needs no second read of them.
  bool HashSha256 = false;
};

// One entry coded and ready to be appended: the part of adding an entry that takes time, and
// that depends on nothing but the entry, so several can be coded at once.
struct TCodedEntry {
  std::string Name;
  EntryHeader Header;
  // The coded bytes: in memory up to 1 MB, the rest in a temporary file, so the entries waiting
  // to be appended do not hold the largest files in memory.
  std::unique_ptr<TSpillStream> Packed;
  // With TArchiveEntryOptions::ReadBack: whether the coded bytes expanded back to the data.
  bool ReadBack = false;
  // With TArchiveEntryOptions::HashSha256: the data's SHA-256 as 64 lower-case hex digits.
  std::string Sha256;
};

// A file to add: its Windows path and the name it is stored under.
struct TFileToAdd {
  std::string Path;
  std::string Name;
};

// Codes count entries on a fixed pool of `jobs` workers (code(state, i) on a worker, each worker
// with its own codec state for all the entries it codes) and hands each to take(i, entry) on the
// calling thread, in index order: what take does is the same for any `jobs`. The workers run ahead
// of take within a bound on the coded bytes waiting in memory. The first failure, in index order,
// is thrown once the entries before it are taken; jobs 1 codes on the calling thread.
void CodeInOrder(size_t count, unsigned jobs,
                 const std::function<TCodedEntry(TCompThreadSafety&, size_t)>& code,
                 const std::function<void(size_t, TCodedEntry&)>& take);

// Builds caMulti archives: the header first, then each entry as it is added; Finish fills in
// TotalSize, so the destination must be seekable. An entry whose coded form would not be smaller
// than the data is stored with coNone instead.
class TArchiveWriter {
 public:
  struct Written {
    std::string Name;
    EntryHeader Header;
    bool ReadBack = false;  // as in TCodedEntry
    std::string Sha256;     // as in TCodedEntry
  };

  // method_id goes into the archive header; key locks the entries that ask for a lock.
  TArchiveWriter(TStream& dest, std::string method_id = "LH5", int32_t key = 0);

  // The name is stored exactly as given.
  void AddMemory(const std::string& name, std::span<const uint8_t> data,
                 const TArchiveEntryOptions& options = {});
  // Reads the file at path (a Windows path); date and attributes default to the file's own.
  void AddFile(const std::string& path, const std::string& name, const TArchiveEntryOptions& options = {});
  // Adds the files in the given order, coding up to `jobs` of them at once: the archive is the
  // same bytes as AddFile of each in turn. added(i) is called as file i has been appended; the
  // first failure, in file order, is thrown once the files before it are in.
  void AddFiles(const std::vector<TFileToAdd>& files, const TArchiveEntryOptions& options, unsigned jobs,
                const std::function<void(size_t)>& added = {});
  void Finish();

  TCodedEntry Code(TCompThreadSafety& work, const std::string& name, std::span<const uint8_t> data,
                   const TArchiveEntryOptions& options) const;
  TCodedEntry CodeFile(TCompThreadSafety& work, const std::string& path, const std::string& name,
                       const TArchiveEntryOptions& options) const;
  void Append(const TCodedEntry& coded);
  // Codes size bytes of input from its position on (read again from there when the entry ends up
  // stored); raises "Stream read error" when the input ends before size bytes.
  TCodedEntry CodeStream(TCompThreadSafety& work, const std::string& name, TStream& input, int32_t size,
                         const TArchiveEntryOptions& options) const;

  const std::vector<Written>& Entries() const { return entries_; }
  std::string MethodId() const { return std::string(header_.MethodId.begin(), header_.MethodId.end()); }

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
