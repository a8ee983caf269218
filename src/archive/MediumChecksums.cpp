/*
 * Records and reads back SHA-256 lists in sha256sum's "HEX  NAME" form. SourceDigests spreads
 * hashing over helper threads and the caller, which share an atomic index and fill one digest slot
 * and one failure slot per source. WriteMediumChecksums joins those digests to their keys in
 * source order, writes the lines to a new file and appends the lines already held in `more`.
 * ReadMediumChecksums parses such a list into a key-to-digest map and rejects any non-blank line
 * of another shape.
 */
#include "archive/MediumChecksums.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/Sha256.h"
#include "platform/Stream.h"
#include "platform/WinPath.h"

namespace tavora {
namespace {

std::string ChecksumsPath(const std::string& folder) {
  return winpath::WithTrailingBackslash(folder) + kMediumChecksumsName;
}

bool IsHexDigest(const std::string& text) {
  // Only 64 lowercase hex digits pass, so an uppercase digest is refused.
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

std::string StoredFileKey(size_t archive, const std::string& stored_name) {
  return "stored\\" + std::to_string(archive) + "\\" + stored_name;
}

std::vector<std::string> SourceDigests(const std::vector<ChecksumSource>& sources, unsigned jobs) {
  std::vector<std::string> digests(sources.size());
  std::vector<std::exception_ptr> failed(sources.size());
  std::atomic<size_t> next = 0;
  auto hash = [&] {
    // Each worker claims the next unclaimed index by an atomic increment, so every source is
    // hashed by exactly one worker, however many threads run.
    for (size_t i; (i = next++) < sources.size();) {
      try {
        digests[i] = sources[i].digest.empty() ? Sha256::OfFile(sources[i].path) : sources[i].digest;
      } catch (...) {
        failed[i] = std::current_exception();
      }
    }
  };
  {
    // The jthreads join when this block ends, so every slot is filled before the failures are
    // checked.
    std::vector<std::jthread> helpers;
    // There are min(max(jobs, 1), sources) - 1 helpers, and the caller is the last worker: 3
    // sources with jobs 8 give 2 helpers, and jobs 0 or 1 gives none.
    for (unsigned j = 1; j < std::min<size_t>(std::max(jobs, 1u), sources.size()); ++j)
      helpers.emplace_back(hash);
    hash();
  }
  // The first failure in list order, as hashing one file after another would have raised.
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
  return digests;
}

std::string ChecksumLine(const std::string& digest, const std::string& key) {
  return digest + "  " + key + "\n";
}

void WriteMediumChecksums(const std::string& folder, const std::vector<ChecksumSource>& sources,
                          unsigned jobs, TStream* more) {
  const std::vector<std::string> digests = SourceDigests(sources, jobs);
  std::string text;
  for (size_t i = 0; i < sources.size(); ++i) text += ChecksumLine(digests[i], sources[i].key);
  TFileStream out(ChecksumsPath(folder), fmCreate);
  out.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
  // The extra lines are copied from the start of `more`, wherever its position was left.
  if (more && more->Size() > 0) {
    more->SetPosition(0);
    out.CopyFrom(*more, more->Size());
  }
}

std::optional<std::map<std::string, std::string>> ReadMediumChecksums(const std::string& folder) {
  const std::string path = ChecksumsPath(folder);
  if (!FileExists(path)) return std::nullopt;
  TFileStream in(path, fmOpenRead | fmShareDenyWrite);
  return ReadMediumChecksums(in, path);
}

std::map<std::string, std::string> ReadMediumChecksums(TStream& in, const std::string& path) {
  // A checksum list is a few lines per file; a huge one is not ours.
  constexpr int64_t kMaxSize = 64 << 20;
  // 64 << 20 is 64 MiB.
  if (in.Size() > kMaxSize) throw PlatformError(path + ": too large for a checksum list");
  std::string text(static_cast<size_t>(in.Size()), '\0');
  in.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
  std::map<std::string, std::string> sums;
  size_t at = 0;
  int line_number = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // A last line without a newline is still taken.
    at = end == std::string::npos ? text.size() : end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::string hex = line.substr(0, 64);
    // A line shorter than 64 characters fails the digest test. The size check asks for at least
    // one name character after the two spaces.
    if (!IsHexDigest(hex) || line.size() < 67 || line.compare(64, 2, "  ") != 0)
      throw PlatformError(path + ", line " + std::to_string(line_number) + ": \"HEX  NAME\" expected");
    // The key is everything after the two spaces, later spaces included; a repeated key keeps the
    // later line's digest.
    sums[line.substr(66)] = hex;
  }
  return sums;
}

}  // namespace tavora
