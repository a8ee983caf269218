#include "archive/MediumChecksums.h"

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
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

std::string StoredFileKey(size_t archive, const std::string& stored_name) {
  return "stored\\" + std::to_string(archive) + "\\" + stored_name;
}

void WriteMediumChecksums(const std::string& folder, const std::vector<ChecksumSource>& sources) {
  std::string text;
  for (const ChecksumSource& s : sources) text += Sha256::OfFile(s.path) + "  " + s.key + "\n";
  TFileStream out(ChecksumsPath(folder), fmCreate);
  out.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

std::optional<std::map<std::string, std::string>> ReadMediumChecksums(const std::string& folder) {
  const std::string path = ChecksumsPath(folder);
  if (!FileExists(path)) return std::nullopt;
  TFileStream in(path, fmOpenRead | fmShareDenyWrite);
  // A checksum list is a few lines per file; a huge one is not ours.
  constexpr int64_t kMaxSize = 64 << 20;
  if (in.Size() > kMaxSize) throw PlatformError(path + ": too large for a checksum list");
  std::string text(static_cast<size_t>(in.Size()), '\0');
  in.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
  std::map<std::string, std::string> sums;
  size_t at = 0;
  int line_number = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::string hex = line.substr(0, 64);
    if (!IsHexDigest(hex) || line.size() < 67 || line.compare(64, 2, "  ") != 0)
      throw PlatformError(path + ", line " + std::to_string(line_number) + ": \"HEX  NAME\" expected");
    sums[line.substr(66)] = hex;
  }
  return sums;
}

}  // namespace tavora
