/*
 * Keeps one descriptor on a host folder, set by Open, and does every listing, look and unlink
 * relative to it rather than by path. Until an Open succeeds, List answers empty and Delete and
 * LinkToFile answer false.
 */
#include "platform/FolderScan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/PlatformError.h"
#include "platform/WinPath.h"

namespace tavora {

FolderScan::~FolderScan() {
  if (fd_ >= 0) ::close(fd_);
}

bool FolderScan::Open(std::string_view folder) {
  std::filesystem::path host;
  try {
    host = Environment::Current().HostPath(folder);
  } catch (const PlatformError&) {
    return false;
  }
  // O_NOFOLLOW refuses a folder reached through a link in its last part; the old handle is closed
  // only after the new one opens, so a failed Open keeps the previous folder.
  const int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return true;
}

std::vector<FolderScan::Entry> FolderScan::List(std::string_view mask) const {
  std::vector<Entry> out;
  if (fd_ < 0 || mask.empty()) return out;
  // A handle of its own for the listing, so that each listing starts at the folder's start.
  const int list_fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return out;
  DIR* dir = ::fdopendir(list_fd);
  if (dir == nullptr) {
    ::close(list_fd);
    return out;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view host_name = e->d_name;
    if (host_name == "." || host_name == "..") continue;
    std::string name = WindowsNameOf(host_name);
    if (!winpath::MatchMask(mask, name)) continue;
    struct stat st {};
    // Not following links gives a link its own type, size and time; an entry gone since readdir
    // listed it is skipped.
    if (::fstatat(fd_, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    Entry entry;
    entry.name = std::move(name);
    entry.host_name = host_name;
    entry.directory = S_ISDIR(st.st_mode);
    entry.link = S_ISLNK(st.st_mode);
    entry.read_only = (st.st_mode & S_IWUSR) == 0;
    entry.size = entry.directory ? 0 : static_cast<int64_t>(st.st_size);
    entry.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out.push_back(std::move(entry));
  }
  ::closedir(dir);
  return out;
}

bool FolderScan::Delete(const Entry& entry) const {
  if (fd_ < 0 || entry.directory || entry.read_only) return false;
  return ::unlinkat(fd_, entry.host_name.c_str(), 0) == 0;
}

bool FolderScan::LinkToFile(const Entry& entry) const {
  struct stat st {};
  // Follows the link, unlike List, so a link that leads nowhere fails the stat and answers false.
  return fd_ >= 0 && ::fstatat(fd_, entry.host_name.c_str(), &st, 0) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace tavora
