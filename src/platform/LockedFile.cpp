#include "platform/LockedFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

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

namespace {

// The folders this process holds through a FolderLock, by device and inode.
std::mutex held_mutex;
std::set<std::pair<dev_t, ino_t>>& HeldFolders() {
  static std::set<std::pair<dev_t, ino_t>> held;
  return held;
}

// The process that holds them: a child made by fork holds none (it has its own descriptors).
pid_t& HeldBy() {
  static pid_t pid = 0;
  return pid;
}

bool IsHeld(const std::pair<dev_t, ino_t>& id) {
  std::lock_guard<std::mutex> guard(held_mutex);
  if (HeldBy() != ::getpid()) {
    HeldFolders().clear();
    HeldBy() = ::getpid();
  }
  return HeldFolders().count(id) != 0;
}

std::atomic<uint64_t> replaced_files{0};

[[noreturn]] void Fail(const std::string& error_message, const std::string& why) {
  std::string msg = error_message;
  if (!why.empty()) msg.append(". ").append(why);
  throw PlatformError(msg);
}

fs::path FolderOf(const fs::path& host) {
  fs::path folder = host.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// The folder, not the file, carries the lock: the file is replaced by a rename, and a lock on
// the old inode would not keep a second writer away from the new one. Returns the locked
// descriptor, or -1 when this process already holds the folder through a FolderLock.
int LockFolder(const fs::path& folder, const std::string& error_message, bool for_holding) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) Fail(error_message, std::strerror(errno));
  struct stat st {};
  if (::fstat(dir.get(), &st) != 0) Fail(error_message, std::strerror(errno));
  const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
  if (IsHeld(id)) {
    if (for_holding) Fail(error_message, "The folder is locked by this process already");
    return -1;
  }
  while (::flock(dir.get(), LOCK_EX) != 0) {
    if (errno != EINTR) Fail(error_message, std::strerror(errno));
  }
  if (for_holding) {
    std::lock_guard<std::mutex> guard(held_mutex);
    HeldFolders().insert(id);
  }
  return dir.release();
}

// Whether host may be replaced: not a folder, not read-only. Fills st for an existing file.
bool CheckReplaceable(const fs::path& host, struct stat& st, const std::string& error_message) {
  bool exists = ::stat(host.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) Fail(error_message, "It is a folder");
  // Read-only is the owner's write bit, even for a process running as root.
  if (exists && (st.st_mode & S_IWUSR) == 0) Fail(error_message, "The file is read-only");
  return exists;
}

void WriteReplacing(const fs::path& host, bool exists, const struct stat& st, const std::string& text,
                    const std::string& error_message) {
  auto fail = [&](const std::string& why) { Fail(error_message, why); };
  const fs::path folder = FolderOf(host);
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
  if (!WriteAll(tmp.get(), text)) discard(std::strerror(errno));
  if (::fsync(tmp.get()) != 0) discard(std::strerror(errno));
  if (::close(tmp.release()) != 0) discard(std::strerror(errno));
  if (::rename(tmpl.c_str(), host.c_str()) != 0) discard(std::strerror(errno));
  ++replaced_files;
}

}  // namespace

void UpdateFileLocked(
    const fs::path& host,
    const std::function<std::optional<std::string>(const std::optional<std::string>&)>& change,
    const std::string& error_message) {
  UniqueFd dir(LockFolder(FolderOf(host), error_message, false));
  struct stat st {};
  const bool exists = CheckReplaceable(host, st, error_message);
  std::optional<std::string> old_text = ReadWholeFile(host);
  std::optional<std::string> new_text = change(old_text);
  if (!new_text) return;
  WriteReplacing(host, exists, st, *new_text, error_message);
}

FolderLock::FolderLock(const fs::path& folder, const std::string& error_message)
    : fd_(LockFolder(folder, error_message, true)) {}

FolderLock::~FolderLock() {
  struct stat st {};
  if (::fstat(fd_, &st) == 0) {
    std::lock_guard<std::mutex> guard(held_mutex);
    HeldFolders().erase({st.st_dev, st.st_ino});
  }
  // Released outright: a child made by fork meanwhile shares the descriptor, and closing ours
  // alone would leave the lock held for as long as the child runs.
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

void ReplaceFileText(const fs::path& host, const std::string& text, const std::string& error_message) {
  struct stat st {};
  const bool exists = CheckReplaceable(host, st, error_message);
  WriteReplacing(host, exists, st, text, error_message);
}

uint64_t ReplacedFileCount() {
  return replaced_files.load();
}

}  // namespace tavora
