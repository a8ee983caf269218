#include "platform/TemporaryFile.h"

#include "platform/Files.h"

namespace tavora {

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

std::string TemporaryFile::Release() {
  std::string path = std::move(path_);
  path_.clear();
  return path;
}

void TemporaryFile::Remove() noexcept {
  if (path_.empty()) return;
  RemoveOwnFile(path_);
  path_.clear();
}

void RemoveOwnFile(const std::string& path) noexcept {
  try {
    if (!FileExists(path)) return;
    SetFileAttributes(path, faArchive);
    DeleteFile(path);
  } catch (...) {
    // Cleanup runs while another error may be on its way; that error is the one to report.
  }
}

}  // namespace tavora
