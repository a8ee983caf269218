/*
 * Checks a written archive by reading it back. The first FirstEntryNotReadBack expands every entry
 * through TCompress into a null stream. The second compares each header it reads with the writer's
 * record of that entry. EntryDataReadsBack expands one entry's coded bytes on their own. The
 * functions keep the last name read in name, so any std::exception reports where reading stopped.
 */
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
      // Seeking to data_start + CompressedSize lands on the next header whatever position the
      // expander left the stream at.
      archive.SetPosition(data_start + entry.CompressedSize);
      // After a clean expand, a bad next header is charged to this entry: after "a.txt" it reports
      // "(entry header after a.txt)".
      name = "(entry header after " + name + ")";
    }
  } catch (const std::exception&) {
    return name;
  }
  return std::nullopt;
}

std::optional<std::string> FirstEntryNotReadBack(TStream& archive,
                                                 const std::vector<TArchiveWriter::Written>& written) {
  TCompress compress;
  archive.SetPosition(0);
  ArchiveHeader header;
  std::string method_id;
  std::string name = "(archive header)";
  size_t index = 0;
  try {
    compress.ReadArchiveHeader(archive, header, method_id);
    EntryHeader entry;
    const int64_t size = archive.Size();
    while (compress.ReadEntryHeader(archive, entry, name)) {
      const int64_t data_end = archive.Position() + entry.CompressedSize;
      // Fails on an entry beyond the writer's list, a differing name or encoded header, an entry
      // the writer could not expand, or data ending past the archive.
      if (index >= written.size() || name != written[index].Name ||
          entry.Encode() != written[index].Header.Encode() || !written[index].ReadBack || data_end > size)
        return name;
      archive.SetPosition(data_end);
      ++index;
      name = "(entry header after " + name + ")";
    }
  } catch (const std::exception&) {
    return name;
  }
  // An entry written but not found is named by what precedes it, as an unreadable header is.
  if (index != written.size()) return name;
  return std::nullopt;
}

bool EntryDataReadsBack(TStream& packed, const EntryHeader& entry, const std::string& method_id,
                        int32_t key) {
  TCompress compress;
  compress.Key = key;
  try {
    packed.SetPosition(0);
    TNullStream nowhere;
    compress.ExpandEntry(nowhere, packed, entry.CompressedSize, entry.ExpandedSize, entry.StoredChecksum,
                         entry.EntryMethod, method_id, entry.LockType);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace tavora
