/*
 * Implements TSpillStream. Bytes below bound_ live in memory_, and bytes from bound_ on live in an
 * unnamed temporary file at position minus bound_; that file is opened by the first write that
 * needs it. Read and Write split each request at the bound. On failure, Write records the host
 * errno and reason, then returns a short count for the caller to report.
 */
#include "platform/SpillStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/PlatformError.h"

namespace tavora {

namespace {
// An unnamed file in the host's temporary folder: nothing to clean up, whatever happens.
int OpenUnnamed() {
  const char* dir = std::getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Only errors saying O_TMPFILE is unsupported fall back to a named file, which is unlinked at
  // once. Any other error returns -1 with errno set.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = std::string(dir) + "/tavora-spill-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}
}  // namespace

TSpillStream::~TSpillStream() {
  if (fd_ >= 0) ::close(fd_);
}

int32_t TSpillStream::Read(void* buffer, int32_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count && pos_ < size_) {
    const auto bound = static_cast<int64_t>(bound_);
    int64_t n = std::min<int64_t>(count - done, size_ - pos_);
    if (pos_ < bound) {
      n = std::min(n, static_cast<int64_t>(memory_.size()) - pos_);
      // Memory bytes below the bound that were never written, reached after a seek past them, end
      // the read short.
      if (n <= 0) break;
      std::memcpy(out + done, memory_.data() + pos_, static_cast<size_t>(n));
    } else {
      if (fd_ < 0) break;
      n = ::pread(fd_, out + done, static_cast<size_t>(n), static_cast<off_t>(pos_ - bound));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
    }
    done += static_cast<int32_t>(n);
    pos_ += n;
  }
  return done;
}

int32_t TSpillStream::Write(const void* buffer, int32_t count) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    int64_t n = count - done;
    // Example with bound 1024, position 1000 and 100 bytes to write: 24 bytes go to memory, and
    // the next pass puts 76 at file offset 0.
    if (pos_ < static_cast<int64_t>(bound_)) {
      // Memory first, up to the bound; it only ever holds the start of the stream.
      n = std::min<int64_t>(n, static_cast<int64_t>(bound_) - pos_);
      const auto end = static_cast<size_t>(pos_ + n);
      if (memory_.size() < end) memory_.resize(end);
      std::memcpy(memory_.data() + pos_, in + done, static_cast<size_t>(n));
    } else {
      if (fd_ < 0 && (fd_ = OpenUnnamed()) < 0) {
        failure_code_ = errno;
        failure_ = "temporary file: " + HostReason(failure_code_);
        break;
      }
      n = ::pwrite(fd_, in + done, static_cast<size_t>(n),
                   static_cast<off_t>(pos_ - static_cast<int64_t>(bound_)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A pwrite that writes zero bytes is reported as ENOSPC.
        failure_code_ = n < 0 ? errno : ENOSPC;
        failure_ = "temporary file: " + HostReason(failure_code_);
        break;
      }
    }
    done += static_cast<int32_t>(n);
    pos_ += n;
    size_ = std::max(size_, pos_);
  }
  return done;
}

int64_t TSpillStream::Seek(int64_t offset, SeekOrigin origin) {
  const int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_ : size_;
  // Negative results clamp to 0. A position past the end is allowed, and reads there return
  // nothing until it is written.
  pos_ = std::max<int64_t>(0, base + offset);
  return pos_;
}

void TSpillStream::SetSize(int64_t size) {
  if (size != 0) throw PlatformError("Stream size error");
  memory_.clear();
  // If truncation fails, the file is closed, so the next spill opens a fresh one. clear keeps
  // memory_'s capacity, which MemoryHeld still reports.
  if (fd_ >= 0 && ::ftruncate(fd_, 0) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
  size_ = pos_ = 0;
}

}  // namespace tavora
