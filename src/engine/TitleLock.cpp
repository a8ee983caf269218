/*
 * Takes a per-title exclusive lock in the current root. FileOf turns the title into a lock file
 * name by hashing its case-folded key form. The constructor opens that file, takes a non-blocking
 * flock and writes its own process id into it; the destructor closes the descriptor. When another
 * run holds the lock, HolderOf reads that run's id for the TitleBusy message.
 */
#include "engine/TitleLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/RegistryKey.h"
#include "platform/Sha256.h"
#include "platform/UniqueFd.h"
#include "platform/WinPath.h"

namespace fs = std::filesystem;

namespace tavora {

namespace {

std::string HolderOf(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  std::string pid(text, n > 0 ? static_cast<size_t>(n) : 0);
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  // Text with anything but digits gives an empty holder, so the message then names no process.
  return pid.find_first_not_of("0123456789") == std::string::npos ? pid : std::string();
}

}  // namespace

fs::path TitleLock::FileOf(const std::string& title) {
  std::string key;
  // Names are upper-cased and joined with one backslash each, so "acme\Tool" and "ACME\TOOL" map
  // to the same lock file.
  for (const std::string& name : SplitKeyPath(title)) {
    if (!key.empty()) key += '\\';
    key += winpath::ToUpper(name);
  }
  Sha256 sum;
  sum.Update(key.data(), key.size());
  return Environment::Current().Root() / ".tavora-locks" / ("title-" + sum.HexDigest() + ".lock");
}

TitleLock::TitleLock(const std::string& title) {
  const fs::path file = FileOf(title);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  // O_CREAT without O_EXCL reuses a lock file a previous run left, and O_NOFOLLOW refuses a
  // symbolic link there.
  UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (fd.get() < 0)
    throw PlatformError(
        "Cannot make the lock file " + AnsiOfHostText(file.native()) + " for \"" + title + "\"",
        std::strerror(errno), errno);
  // EINTR retries, and EWOULDBLOCK means another descriptor holds the lock.
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK)
      throw PlatformError("Cannot lock " + AnsiOfHostText(file.native()) + " for \"" + title + "\"",
                          std::strerror(errno), errno);
    const std::string holder = HolderOf(fd.get());
    throw TitleBusy("Another installation or removal of \"" + title + "\" is running in this root" +
                    (holder.empty() ? std::string() : " (process " + holder + ")") +
                    "; run again when it has ended");
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  // Truncating first keeps a longer old id, such as "12345\n" under "87\n", from leaving stray
  // digits; the write is best effort.
  if (::ftruncate(fd.get(), 0) == 0) (void)!::pwrite(fd.get(), pid.data(), pid.size(), 0);
  // Ownership moves to fd_ only once the lock is held; a throw above closes the descriptor through
  // UniqueFd.
  fd_ = fd.release();
}

TitleLock::~TitleLock() {
  // Closing the last descriptor gives the lock back.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tavora
