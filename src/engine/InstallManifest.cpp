#include "engine/InstallManifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/Sha256.h"
#include "platform/Stream.h"
#include "platform/WinPath.h"

namespace tavora {

namespace {

bool IsHexDigest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool ParseSize(std::string_view text, uint64_t& size) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    uint64_t next = value * 10 + static_cast<uint64_t>(c - '0');
    if (next / 10 != value) return false;
    value = next;
  }
  size = value;
  return true;
}

}  // namespace

InstallManifestWriter::InstallManifestWriter(std::string file) : file_(std::move(file)) {
  DeleteFile(file_);
}

InstallManifestWriter::~InstallManifestWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void InstallManifestWriter::Add(const ManifestEntry& entry) {
  auto fail = [&](const std::string& why) {
    throw PlatformError(FormatMessage("Unable to write to %s", file_) + ". " + why);
  };
  if (entry.Path.find_first_of("\t\r\n") != std::string::npos)
    fail("A path with a tab or a line break cannot be recorded");
  if (fd_ < 0) {
    std::filesystem::path host;
    try {
      host = Environment::Current().HostPath(file_);
    } catch (const PlatformError& e) {
      fail(e.what());
    }
    fd_ = ::open(host.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0) fail(std::strerror(errno));
  }
  const std::string line = entry.Path + "\t" + std::to_string(entry.Size) + "\t" + entry.Sha256 + "\r\n";
  // One write per line: with O_APPEND a line is never interleaved, and a kill tears at most it.
  const char* data = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(std::strerror(errno));
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
}

void InstallManifestWriter::Record(const std::string& path) {
  Add(MeasureFile(path));
}

ManifestEntry MeasureFile(const std::string& path) {
  ManifestEntry entry;
  entry.Path = path;
  TFileStream in(path, fmOpenRead | fmShareDenyWrite);
  entry.Size = static_cast<uint64_t>(in.Size());
  entry.Sha256 = Sha256::OfFile(path);
  return entry;
}

std::vector<ManifestEntry> ReadInstallManifest(const std::string& file) {
  std::vector<ManifestEntry> entries;
  if (!FileExists(file)) return entries;
  std::string text;
  {
    TFileStream in(file, fmOpenRead | fmShareDenyNone);
    text.resize(static_cast<size_t>(in.Size()));
    if (!text.empty()) in.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
  }
  std::unordered_map<std::string, size_t> index;  // upper-cased path -> entry
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without its line end was cut short by a killed run.
    if (end == std::string::npos) break;
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t tab1 = line.find('\t');
    size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) continue;
    ManifestEntry entry;
    entry.Path = std::string(line.substr(0, tab1));
    std::string_view digest = line.substr(tab2 + 1);
    if (entry.Path.empty() || !ParseSize(line.substr(tab1 + 1, tab2 - tab1 - 1), entry.Size) ||
        !IsHexDigest(digest))
      continue;
    entry.Sha256 = std::string(digest);
    auto [it, fresh] = index.emplace(winpath::ToUpper(entry.Path), entries.size());
    if (fresh)
      entries.push_back(std::move(entry));
    else
      entries[it->second] = std::move(entry);
  }
  return entries;
}

}  // namespace tavora
