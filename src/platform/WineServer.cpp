/*
 * Finds the folder where a prefix's wineserver keeps its lock file, checks whether any process
 * holds a write lock on that file's first byte, and takes that lock itself for as long as a
 * WineServerLock lives. ServerFolder builds the path from the prefix folder's device and inode,
 * and LockHolder reports the pid of the lock's holder through F_GETLK. When the lock is held and
 * WineStop() is set, the constructor runs "wineserver -w" and then tries again. The wait setting
 * is one flag for the whole process, read on each blocked attempt.
 */
#include "platform/WineServer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Ansi.h"
#include "platform/LockedFile.h"
#include "platform/PlatformError.h"

extern char** environ;

namespace fs = std::filesystem;

namespace tavora {

namespace {

bool& WaitSetting() {
  // A function-local static, so the flag is false until SetWineStop changes it.
  static bool wait = false;
  return wait;
}

// The folder Wine's server of prefix uses; nullopt when the prefix cannot be examined.
std::optional<fs::path> ServerFolder(const fs::path& prefix) {
  struct stat st {};
  if (::stat(prefix.c_str(), &st) != 0) return std::nullopt;
  char name[64];
  // Both numbers are written in hex, so a device of 0x803 and an inode of 0x1a2b give
  // "server-803-1a2b".
  std::snprintf(name, sizeof(name), "server-%lx-%lx", static_cast<unsigned long>(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  fs::path base = fs::path("/tmp") / (".wine-" + std::to_string(::getuid()));
  // Debian's Wine keeps its folder under a random name that the prefix's file "wineserver" holds.
  if (std::optional<std::string> debian = ReadWholeFile(prefix / "wineserver")) {
    std::string dir = *debian;
    while (!dir.empty() && (dir.back() == '\n' || dir.back() == '\r' || dir.back() == ' ')) dir.pop_back();
    // An empty name, a name with a slash, or "." or ".." is ignored, and the base stays
    // /tmp/.wine-UID.
    if (!dir.empty() && dir.find('/') == std::string::npos && dir != "." && dir != "..")
      base = fs::path("/tmp") / dir;
  }
  return base / name;
}

std::optional<long> LockHolder(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  // F_GETLK asks whether a write lock on byte 0 could be placed; F_UNLCK coming back means nothing
  // blocks it, so there is no pid to report.
  if (::fcntl(fd, F_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return std::nullopt;
  return static_cast<long>(fl.l_pid);
}

std::string Quote(const std::string& s) {
  return s.find_first_of(" \t'\"\\$`") == std::string::npos ? s : "'" + s + "'";
}

std::string BlockedMessage(const fs::path& prefix, long pid) {
  std::string p = Quote(prefix.string());
  return "Wine is running for the prefix " + AnsiOfHostText(prefix.native()) + " (wineserver pid " +
         std::to_string(pid) +
         ") and would overwrite its registry when it ends. Close the Wine programs, or stop Wine with "
         "\"WINEPREFIX=" +
         p + " wineserver -k\" (end it now) or \"WINEPREFIX=" + p +
         " wineserver -w\" (wait until it ends), or give --wine-stop to wait for it";
}

// Runs "wineserver -w" for prefix: it returns when the prefix's server has ended.
void WaitForServer(const fs::path& prefix) {
  std::vector<std::string> env_text{"WINEPREFIX=" + prefix.string()};
  // The parent's environment is copied without its own WINEPREFIX, so the child sees only the
  // prefix given here.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "WINEPREFIX=", 11) != 0) env_text.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = "wineserver", flag = "-w";
  char* argv[] = {program.data(), flag.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0)
    throw PlatformError("Cannot run wineserver -w for the prefix " + AnsiOfHostText(prefix.native()) +
                        ": wineserver not found");
  int status = 0;
  // Retries only when interrupted; any other error ends the wait without looking at the exit
  // status.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) break;
}

}  // namespace

void SetWineStop(bool wait_for_server) {
  WaitSetting() = wait_for_server;
}

bool WineStop() {
  return WaitSetting();
}

std::optional<long> RunningWineServer(const fs::path& prefix) {
  std::optional<fs::path> dir = ServerFolder(prefix);
  if (!dir) return std::nullopt;
  int fd = ::open((*dir / "lock").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<long> pid = LockHolder(fd);
  ::close(fd);
  return pid;
}

WineServerLock::WineServerLock(const fs::path& prefix) {
  std::optional<fs::path> dir = ServerFolder(prefix);
  if (!dir) throw PlatformError("Cannot examine the Wine prefix " + AnsiOfHostText(prefix.native()));
  // The folders are made as Wine makes them, private to the user, so a Wine started meanwhile
  // accepts them and waits for our lock.
  ::mkdir(dir->parent_path().c_str(), 0700);
  ::mkdir(dir->c_str(), 0700);
  fs::path lock = *dir / "lock";
  for (int attempt = 0;; ++attempt) {
    // The file is opened again on each attempt, because a failed attempt closes the descriptor.
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
      throw PlatformError("Cannot lock the Wine prefix " + AnsiOfHostText(prefix.native()) + " (" +
                          AnsiOfHostText(lock.native()) + "): " + std::strerror(errno));
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    // F_SETLK does not block; on success fd_ stays open and keeps the lock until the destructor
    // runs.
    if (::fcntl(fd_, F_SETLK, &fl) == 0) return;
    int err = errno;
    // The holder is read before the close, while the descriptor is still open, so the message can
    // name its pid.
    std::optional<long> holder = LockHolder(fd_);
    ::close(fd_);
    fd_ = -1;
    if (err != EAGAIN && err != EACCES)
      throw PlatformError("Cannot lock the Wine prefix " + AnsiOfHostText(prefix.native()) + ": " +
                          std::strerror(err));
    // With waiting on, there are at most six attempts (0 to 5), each after one server wait; pid 0
    // stands in the message when the holder could not be read.
    if (!WineStop() || attempt >= 5) throw PlatformError(BlockedMessage(prefix, holder.value_or(0)));
    WaitForServer(prefix);
  }
}

WineServerLock::~WineServerLock() {
  // Closing the descriptor releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tavora
