#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/InstallManifest.h"

namespace tavora {

// The files an installation's manifest lists, as the uninstaller looks them up: one record of
// fixed size per file (a 64-bit hash of the path in its normal spelling, the size, the time and
// where its line lies in the manifest), the folders once each and the names in one block. The
// SHA-256 stays in the manifest and is read back from the file's line when a file has to be
// compared by its contents; a file whose size and time vouch for it costs no read.
//
// A hash alone never vouches for a file: a record found by its hash is taken only when its path
// is the one asked for, and a line read back only when it names that path.
class InstalledFiles {
 public:
  struct Record {
    uint64_t Hash = 0;
    int64_t Size = 0;
    int64_t Modified = -1;  // nanoseconds since 1970; -1 when the manifest does not say
    uint64_t Line = 0;      // the offset of its line in the manifest
    uint32_t Folder = 0;    // index into the folders
    uint32_t Name = 0;      // offset into the names
  };

  // A folder's share of the lookup, made once for all files of the folder.
  class Folder {
   private:
    friend class InstalledFiles;
    std::string normal_;  // NormalPath without a trailing backslash ("C:" for a drive root)
    uint64_t hash_ = 0;   // of normal_ and "\"
    uint32_t index_ = UINT32_MAX;
  };

  // An empty table of a manifest at manifest_file (a Windows path), which Sha256Of reads back.
  explicit InstalledFiles(std::string manifest_file = {});

  // The files of the manifest at file, read a block at a time; what else it records goes to
  // rest (its Files stay empty). A missing file reads empty; throws PlatformError when it
  // cannot be read.
  static InstalledFiles Read(const std::string& file, InstallRecord& rest);

  // Building: every file line in file order, with the offset of its line; then Seal. A path
  // listed twice (in any case) keeps its last line.
  void Add(const ManifestEntry& entry, uint64_t line);
  void Seal();

  size_t Size() const { return records_.size(); }

  Folder FolderOf(std::string_view folder) const;
  // The record of the file name (as a folder lists it) in folder; null when the manifest does not
  // list it.
  const Record* Find(const Folder& folder, std::string_view name) const;
  // The same for a path in any spelling.
  const Record* Find(std::string_view path) const;
  // The recorded SHA-256 of the file (lower-case hex), read back from its line in the manifest;
  // no value when that line no longer names the file as recorded.
  std::optional<std::string> Sha256Of(const Record& record) const;

 private:
  std::string PathOf(const Record& record) const;
  std::string_view NameOf(const Record& record) const;
  uint32_t FolderIndex(const std::string& normal) const;

  std::string manifest_;
  std::vector<Record> records_;  // by hash once sealed
  std::vector<std::string> folders_;
  std::unordered_map<std::string, uint32_t> folder_index_;
  std::string names_;  // each name upper-cased, after two bytes of its length
};

}  // namespace tavora
