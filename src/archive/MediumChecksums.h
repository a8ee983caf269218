#pragma once
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Stream.h"

namespace tavora {

// disk.sha256 beside disk.001: SHA-256 of every segment file and every stored file, because the
// archive format's own checksum is a 32-bit byte sum that misses reordered bytes. The format is
// sha256sum's ("HEX  NAME" lines, so `sha256sum -c` checks the segments): a segment by its file
// name ("disk.001"), a stored file as "stored\N\NAME" with N the archive's number in the set
// (0, 1, ...) and NAME its stored name. The setup does not read it.
inline constexpr const char* kMediumChecksumsName = "disk.sha256";

std::string StoredFileKey(size_t archive, const std::string& stored_name);

// One file to record: its key in the list and the Windows path whose content is hashed, or its
// digest when that was taken already.
struct ChecksumSource {
  std::string key;
  std::string path;
  std::string digest;
};
// The digest of each source (the one it carries, or its file's), hashing up to `jobs` files at
// once; throws the first failure in list order.
std::vector<std::string> SourceDigests(const std::vector<ChecksumSource>& sources, unsigned jobs = 1);
// Writes folder\disk.sha256 (folder: a Windows path) with the digest of each source, in order;
// up to `jobs` files are hashed at once.
// `more`, when given, holds lines already made (a long list of stored files' digests, taken
// as they were coded): they follow the sources' lines as they are.
void WriteMediumChecksums(const std::string& folder, const std::vector<ChecksumSource>& sources,
                          unsigned jobs = 1, TStream* more = nullptr);
// One line of the list.
std::string ChecksumLine(const std::string& digest, const std::string& key);
// The recorded digests by key; no value when folder holds no disk.sha256. Throws
// PlatformError for a line that is not "HEX  NAME".
std::optional<std::map<std::string, std::string>> ReadMediumChecksums(const std::string& folder);
// The same from an open list; path names it in messages.
std::map<std::string, std::string> ReadMediumChecksums(TStream& in, const std::string& path);

}  // namespace tavora
