#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "archive/ArchiveWriter.h"
#include "platform/Stream.h"

namespace tavora {

// Reads a just-written archive back the way a setup will: every entry expanded to nowhere, its
// checksum (and key) checked. Returns the stored name of the first entry that does not come
// back, or nothing when all do. A header that cannot be read is named by what precedes it.
std::optional<std::string> FirstEntryNotReadBack(TStream& archive, int32_t key);

// The same check for an archive whose entries were each expanded as they were coded
// (TArchiveEntryOptions::ReadBack), so the coding threads did the expanding: here only the
// headers are read back, and each must be the one written, over data of its stated size, of an
// entry that came back. Returns the name as above.
std::optional<std::string> FirstEntryNotReadBack(TStream& archive,
                                                 const std::vector<TArchiveWriter::Written>& written);

// Whether one entry's coded bytes (from packed's start) expand to nowhere with the header's
// size, checksum and lock, as FirstEntryNotReadBack expands each entry.
bool EntryDataReadsBack(TStream& packed, const EntryHeader& entry, const std::string& method_id, int32_t key);

}  // namespace tavora
