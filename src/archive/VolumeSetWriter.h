#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/Compress.h"
#include "archive/CompressionMethod.h"
#include "platform/Stream.h"

namespace tavora {

// One archive of a volume set as the writer takes it: a finished multi-file archive, the names
// of its entries for the directory, and the source template it was made from.
struct TVolumeArchive {
  std::string Template;  // its folder part is where a reader places the files
  uint8_t Kind = 0;
  StringList Names;            // the listing: the archive's entry names, in order
  TStream* Archive = nullptr;  // read from its start to its end
  // Length of one listing record; 0 picks the longest name plus its terminator.
  int32_t RecordLength = 0;
};

struct TVolumeSetOptions {
  // Method of the directory archives that carry the listings.
  TCompressionMethod DirectoryMethod = coNone;
  uint8_t SetOption = 0;
  std::string ListingName = "segdir.lst";
};

// Writes a whole set stream: the set header, one directory block per archive, then one archive
// block per archive. Nothing is held in memory beyond a listing and an 8 KB chunk.
void WriteVolumeSet(TStream& set_stream, const std::vector<TVolumeArchive>& archives,
                    const TVolumeSetOptions& options = {});

// The parts of WriteVolumeSet, for a writer that codes each archive straight into the set
// stream: the set header with the directory blocks (the archives' streams are not read), then
// per archive its block header (sequence: 0, 1, ...; shown_as names it in an error) and the
// archive's bytes.
void WriteVolumeSetHead(TStream& set_stream, const std::vector<TVolumeArchive>& archives,
                        const TVolumeSetOptions& options = {});
// The same for `count` archives made one at a time by archive(i), so only one listing is held.
void WriteVolumeSetHead(TStream& set_stream, size_t count,
                        const std::function<TVolumeArchive(size_t)>& archive,
                        const TVolumeSetOptions& options = {});
void WriteArchiveBlockHeader(TStream& set_stream, size_t sequence, int64_t archive_size,
                             const std::string& shown_as);

// The listing file of a directory block: each name in a record of record_length bytes, padded
// with zero bytes.
std::vector<uint8_t> BuildListing(const StringList& names, int32_t record_length);
// The record length a listing of these names needs.
int32_t ListingRecordLength(const StringList& names);

}  // namespace tavora
