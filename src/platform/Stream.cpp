#include "platform/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/WinPath.h"

namespace fs = std::filesystem;

namespace tavora {

int64_t TStream::Size() {
  int64_t pos = Seek(0, SeekOrigin::Current);
  int64_t size = Seek(0, SeekOrigin::End);
  Seek(pos, SeekOrigin::Begin);
  return size;
}

void TStream::ReadBuffer(void* buffer, int32_t count) {
  if (count != 0 && Read(buffer, count) != count) throw PlatformError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
  if (count != 0 && Write(buffer, count) != count)
    throw PlatformError("Stream write error", WriteFailure(), WriteFailureCode());
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, 65536)));
  int64_t left = count;
  while (left > 0) {
    auto n = static_cast<int32_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

static bool IsHostExecutableName(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext = winpath::ToUpper(name.substr(dot));
  return ext == ".EXE" || ext == ".COM" || ext == ".BAT" || ext == ".CMD";
}

TFileStream::TFileStream(std::string_view path, uint16_t mode) : path_(path) {
  const bool create = mode == fmCreate;
  const std::string pattern = create ? "Cannot create file %s" : "Cannot open file %s";
  auto fail = [&](const std::string& why, int code = 0) {
    throw PlatformError(FormatMessage(pattern, path_), why, code);
  };
  fs::path host;
  try {
    host = Environment::Current().HostPath(path);
  } catch (const PlatformError& e) {
    fail(e.what());
  }
  int flags = 0;
  // Nothing in the file's place: the file is made with O_EXCL, so it is surely a new regular file
  // and needs neither a look before, nor the non-blocking open, nor the check after.
  bool fresh = false;
  mode_t perms = create && IsHostExecutableName(host.filename().string()) ? 0777 : 0666;
  if (create) {
    std::string name = winpath::NamePart(Environment::Current().FullPath(path));
    if (!winpath::IsValidName(name)) fail("The file name is not valid", EINVAL);
    flags = O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
    // Tried first: a new file is the common case, and O_EXCL fails on anything in its place, a
    // symbolic link included, which the look below then deals with.
    fd_ = ::open(host.c_str(), flags | O_EXCL | O_CLOEXEC, perms);
    fresh = fd_ >= 0;
    if (!fresh && errno != EEXIST) {
      const int code = errno;
      fail(HostReason(code), code);
    }
    // A symbolic link in the file's place is replaced, never written through: a link planted in
    // a target folder must not carry our output to wherever it points.
    struct stat st {};
    if (fresh) {
    } else if (::lstat(host.c_str(), &st) != 0) {
      // Gone again since: made afresh below.
    } else if (S_ISLNK(st.st_mode)) {
      if (::unlink(host.c_str()) != 0) {
        const int code = errno;
        fail(HostReason(code), code);
      }
    } else if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) {
      // Running as root must not let us replace what Windows protects as read-only.
      fail("Access is denied", EACCES);
    }
  } else {
    switch (mode & 0x0F) {
      case fmOpenWrite: flags = O_WRONLY; break;
      case fmOpenReadWrite: flags = O_RDWR; break;
      default: flags = O_RDONLY; break;
    }
    if (flags != O_RDONLY) {
      uint32_t attr = GetFileAttributes(path);
      if (attr != 0xFFFFFFFF && (attr & faReadOnly)) fail("Access is denied", EACCES);
    }
  }
  if (!fresh) {
    // Non-blocking for the open only: a FIFO in a file's place must not hang us before the check.
    fd_ = ::open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK, perms);
  }
  if (fd_ < 0) {
    const int code = errno;
    fail(HostReason(code), code);
  }
  if (!fresh) {
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && !S_ISREG(st.st_mode)) {
      // Only regular files: a device (/dev/zero) or a FIFO would never end or never answer.
      ::close(fd_);
      fd_ = -1;
      if (S_ISDIR(st.st_mode))
        fail(std::strerror(EISDIR), EISDIR);
      else
        fail("Not a regular file");
    }
    // A regular file reads and writes alike with O_NONBLOCK or without: no flag to clear.
  }
  if (create && perms == 0777) ::fchmod(fd_, 0755);
}

bool TFileStream::SetDate(uint32_t dos) {
  return SetOpenFileDate(fd_, dos);
}

bool TFileStream::SetAttributes(uint32_t attributes) {
  return SetOpenFileAttributes(fd_, attributes);
}

std::optional<FileStamp> TFileStream::Stamp(int64_t* size) const {
  return GetOpenFileStamp(fd_, size);
}

int64_t TFileStream::ModifiedTime() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool TFileStream::SetModifiedTime(int64_t nanoseconds) {
  if (nanoseconds < 0) return false;
  const struct timespec at = {static_cast<time_t>(nanoseconds / 1000000000),
                              static_cast<long>(nanoseconds % 1000000000)};
  const struct timespec times[2] = {at, at};
  return ::futimens(fd_, times) == 0;
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  auto* out = static_cast<char*>(buffer);
  int32_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd_, out + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  const auto* in = static_cast<const char*>(buffer);
  int32_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, in + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) write_errno_ = errno;
    if (n <= 0) break;  // a full disk shows as a short count; WriteBuffer raises
    done += static_cast<int32_t>(n);
  }
  return done;
}

std::string TFileStream::WriteFailure() const {
  return path_ + ": " + (write_errno_ != 0 ? HostReason(write_errno_) : std::string("short write"));
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
  int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (r < 0) throw PlatformError("Stream seek error on " + path_);
  return r;
}

void TFileStream::SetSize(int64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    const int code = errno;
    throw PlatformError("Stream write error", path_ + ": " + HostReason(code), code);
  }
}

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || pos_ >= static_cast<int64_t>(data_.size())) return 0;
  auto n = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(data_.size()) - pos_));
  std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  if (pos_ + count > static_cast<int64_t>(data_.size())) data_.resize(static_cast<size_t>(pos_ + count));
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = origin == SeekOrigin::Begin     ? 0
                 : origin == SeekOrigin::Current ? pos_
                                                 : static_cast<int64_t>(data_.size());
  if (base + offset < 0) throw PlatformError("Stream seek error");
  pos_ = base + offset;
  return pos_;
}

void TMemoryStream::SetSize(int64_t size) {
  data_.resize(static_cast<size_t>(size));
  pos_ = std::min<int64_t>(pos_, size);
}

int32_t TNullStream::Write(const void*, int32_t count) {
  if (count <= 0) return 0;
  pos_ += count;
  size_ = std::max(size_, pos_);
  return count;
}

int64_t TNullStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_ : size_;
  pos_ = std::max<int64_t>(0, base + offset);
  return pos_;
}

}  // namespace tavora
