#include "archive/ArchiveReadBack.h"

#include <exception>

#include "archive/Compress.h"

namespace tavora {

std::optional<std::string> FirstEntryNotReadBack(TStream& archive, int32_t key) {
  TCompress compress;
  compress.Key = key;
  archive.SetPosition(0);
  ArchiveHeader header;
  std::string method_id;
  std::string name = "(archive header)";
  try {
    compress.ReadArchiveHeader(archive, header, method_id);
    EntryHeader entry;
    while (compress.ReadEntryHeader(archive, entry, name)) {
      const int64_t data_start = archive.Position();
      TNullStream nowhere;
      compress.ExpandEntry(nowhere, archive, entry.CompressedSize, entry.ExpandedSize, entry.StoredChecksum,
                           entry.EntryMethod, method_id, entry.LockType);
      archive.SetPosition(data_start + entry.CompressedSize);
      name = "(entry header after " + name + ")";
    }
  } catch (const std::exception&) {
    return name;
  }
  return std::nullopt;
}

}  // namespace tavora
