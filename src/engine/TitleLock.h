#pragma once
#include <filesystem>
#include <string>

#include "platform/PlatformError.h"

namespace tavora {

// One installation, undo or uninstall of a title at a time in a root: the registration and the
// files of a title then always end up together ("registered with every file", or neither),
// whatever else runs. The lock is an flock on a file under the root's ".tavora-locks" folder,
// named after the SHA-256 of the title as its registration key compares (case folded, the
// backslashes between its names normalised): the title comes from the medium and never
// becomes a path itself. The file holds the holder's process number; it stays when the lock
// is given back (removing it could let a third run lock a file the second one already waits
// on), and the lock ends with its holder, however that ends.
class TitleLock {
 public:
  // Throws TitleBusy when another run of the title holds the lock, PlatformError when the lock
  // file cannot be made.
  explicit TitleLock(const std::string& title);
  ~TitleLock();
  TitleLock(TitleLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TitleLock(const TitleLock&) = delete;
  TitleLock& operator=(const TitleLock&) = delete;

  // The lock file of title in the current root.
  static std::filesystem::path FileOf(const std::string& title);

 private:
  int fd_ = -1;
};

class TitleBusy : public PlatformError {
 public:
  using PlatformError::PlatformError;
};

}  // namespace tavora
