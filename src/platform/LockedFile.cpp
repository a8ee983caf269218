#include "platform/LockedFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Ansi.h"
#include "platform/PlatformError.h"
#include "platform/StaleFiles.h"
#include "platform/UniqueFd.h"

namespace fs = std::filesystem;

namespace tavora {

namespace {

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const fs::path& host) {
  // Non-blocking for the open only, so that a FIFO cannot hang us before the check below.
  UniqueFd fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    const int code = errno;
    throw PlatformError("Cannot open file " + AnsiOfHostText(host.native()), HostReason(code), code);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode))
    throw PlatformError("Cannot open file " + AnsiOfHostText(host.native()), "It is a folder", EISDIR);
  // A device (/dev/zero) or a FIFO never ends or never answers: only regular files are read.
  if (!S_ISREG(st.st_mode))
    throw PlatformError("Cannot open file " + AnsiOfHostText(host.native()), "Not a regular file");
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  // Profiles and hives are text of at most some megabytes; a file that grows without end while
  // read is cut off with an error rather than taking all memory.
  constexpr size_t kMaxText = size_t{1} << 30;
  std::string text;
  char buf[65536];
  for (;;) {
    if (text.size() > kMaxText)
      throw PlatformError("Cannot read file " + AnsiOfHostText(host.native()), "It is too large", EFBIG);
    ssize_t n = ::read(fd.get(), buf, sizeof(buf));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      throw PlatformError("Cannot read file " + AnsiOfHostText(host.native()), HostReason(code), code);
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

void UpdateFileLocked(
    const fs::path& host,
    const std::function<std::optional<std::string>(const std::optional<std::string>&)>& change,
    const std::string& error_message) {
  auto fail = [&](const std::string& why) {
    std::string msg = error_message;
    if (!why.empty()) msg.append(". ").append(why);
    throw PlatformError(msg);
  };
  fs::path folder = host.parent_path();
  if (folder.empty()) folder = ".";
  // The folder, not the file, carries the lock: the file is replaced by a rename, and a lock on
  // the old inode would not keep a second writer away from the new one.
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) fail(std::strerror(errno));
  while (::flock(dir.get(), LOCK_EX) != 0) {
    if (errno != EINTR) fail(std::strerror(errno));
  }

  struct stat st {};
  bool exists = ::stat(host.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) fail("It is a folder");
  // Read-only is the owner's write bit, even for a process running as root.
  if (exists && (st.st_mode & S_IWUSR) == 0) fail("The file is read-only");

  std::optional<std::string> old_text = ReadWholeFile(host);
  std::optional<std::string> new_text = change(old_text);
  if (!new_text) return;

  // The new text goes into ".NAME.tavora-PID-XXXXXX" and is renamed over the file. Ctrl-C or a
  // TERM while it is written would leave a copy as large as the file; they wait until the rename
  // is done. A copy left by a process killed outright is removed by the next writer.
  std::string tmp_prefix(1, '.');  // by append: GCC 12 warns falsely about "." + std::string
  tmp_prefix.append(host.filename().string()).append(".tavora-");
  RemoveStaleOwnFiles(folder, tmp_prefix);
  sigset_t quiet, saved;
  sigemptyset(&quiet);
  sigaddset(&quiet, SIGINT);
  sigaddset(&quiet, SIGTERM);
  sigaddset(&quiet, SIGHUP);
  ::pthread_sigmask(SIG_BLOCK, &quiet, &saved);
  struct SignalsBack {
    sigset_t& saved;
    ~SignalsBack() { ::pthread_sigmask(SIG_SETMASK, &saved, nullptr); }
  } signals_back{saved};
  std::string tmpl = (folder / tmp_prefix).string();
  tmpl.append(std::to_string(::getpid())).append("-XXXXXX");
  UniqueFd tmp(::mkostemp(tmpl.data(), O_CLOEXEC));
  if (tmp.get() < 0) fail(std::strerror(errno));
  auto discard = [&](const std::string& why) {
    ::unlink(tmpl.c_str());
    fail(why);
  };
  mode_t mode = exists ? (st.st_mode & 07777) : 0666;
  if (!exists) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  if (::fchmod(tmp.get(), mode) != 0) discard(std::strerror(errno));
  if (exists) {
    char attr[64];
    ssize_t n = ::getxattr(host.c_str(), "user.DOSATTRIB", attr, sizeof(attr));
    if (n > 0) ::fsetxattr(tmp.get(), "user.DOSATTRIB", attr, static_cast<size_t>(n), 0);
  }
  if (!WriteAll(tmp.get(), *new_text)) discard(std::strerror(errno));
  if (::fsync(tmp.get()) != 0) discard(std::strerror(errno));
  if (::close(tmp.release()) != 0) discard(std::strerror(errno));
  if (::rename(tmpl.c_str(), host.c_str()) != 0) discard(std::strerror(errno));
}

}  // namespace tavora
