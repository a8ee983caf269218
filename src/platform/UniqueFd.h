#pragma once
#include <unistd.h>

namespace tavora {

// A host file descriptor closed when it goes out of scope, on the normal path and when an
// exception leaves it; release() hands it on unclosed. Not copyable, so that no descriptor is
// closed twice.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace tavora
