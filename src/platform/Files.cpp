/*
 * Carries out Windows-style file operations on the host: each Windows path goes through
 * Environment::Current().HostPath to a host path, and the work is then done with POSIX calls.
 * Read-only is the owner's write bit, a directory is the file type, and hidden, system and archive
 * are kept in the user.DOSATTRIB extended attribute. DOS date-times are packed and unpacked in
 * local time under one shared mutex. Most failures come back as false, 0xFFFFFFFF, -1 or nullopt;
 * ForceDirectories is the one that throws.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/PlatformError.h"
#include "platform/WinPath.h"

namespace fs = std::filesystem;

namespace tavora {

namespace {

constexpr const char* kDosAttrib = "user.DOSATTRIB";
// Only these three bits are stored in the attribute, so a stored value can never override the
// read-only or directory state that comes from the mode.
constexpr uint32_t kXattrBits = faHidden | faSysFile | faArchive;

// stat follows symbolic links. This returns false when the drive is unmapped (HostPath throws) or
// stat fails, but host_out is still filled in when stat fails, which is how ForceDirectories gets
// the path it must create.
bool HostStat(std::string_view path, struct stat& st, fs::path* host_out = nullptr) {
  try {
    fs::path host = Environment::Current().HostPath(path);
    if (host_out) *host_out = host;
    return ::stat(host.c_str(), &st) == 0;
  } catch (const PlatformError&) {
    return false;
  }
}

// Hidden, system and archive live in an extended attribute, written as Samba writes its
// plain form ("0x22"). Where the file system has no extended attributes they read as unset.
// read(buf, size) reads the attribute's value as getxattr does, of a path or of an open file.
template <class ReadAttribute>
bool ReadXattrBits(ReadAttribute read, uint32_t& bits) {
  char buf[64];
  // One byte is held back for the terminator. An absent attribute, a file system without extended
  // attributes, or any read error gives n <= 0, and the caller falls back to its defaults.
  ssize_t n = read(buf, sizeof(buf) - 1);
  if (n <= 0) return false;
  buf[n] = 0;
  // Base 0 reads the "0x" prefix as hexadecimal, and the mask drops any bit other than the three
  // stored ones.
  bits = static_cast<uint32_t>(std::strtoul(buf, nullptr, 0)) & kXattrBits;
  return true;
}

template <class ReadAttribute>
uint32_t AttributesFrom(const struct stat& st, ReadAttribute read) {
  // With no attribute present, a regular file of mode 0444 reads as faReadOnly|faArchive, while a
  // directory reads as faDirectory only.
  uint32_t attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= faDirectory;
  if ((st.st_mode & S_IWUSR) == 0) attr |= faReadOnly;
  uint32_t bits = 0;
  if (ReadXattrBits(read, bits))
    attr |= bits;
  else if (!S_ISDIR(st.st_mode))
    attr |= faArchive;  // Windows marks every new file for backup
  return attr;
}

uint32_t AttributesOf(const fs::path& host, const struct stat& st) {
  return AttributesFrom(
      st, [&host](char* buf, size_t size) { return ::getxattr(host.c_str(), kDosAttrib, buf, size); });
}

}  // namespace

bool FileExists(std::string_view path) {
  struct stat st {};
  return HostStat(path, st) && !S_ISDIR(st.st_mode);
}

std::optional<int64_t> FileSizeOf(std::string_view path) {
  struct stat st {};
  if (!HostStat(path, st) || S_ISDIR(st.st_mode)) return std::nullopt;
  return static_cast<int64_t>(st.st_size);
}

bool DirectoryExists(std::string_view path) {
  struct stat st {};
  return HostStat(path, st) && S_ISDIR(st.st_mode);
}

// Walks the path from the drive root, one component at a time, and creates each missing folder. An
// existing component that is not a folder, an invalid name, or a failing mkdir throws. A bare
// drive root of a mapped drive returns without doing anything.
void ForceDirectories(std::string_view path) {
  const PlatformError failure("Unable to create directory");
  if (path.empty()) throw failure;
  Environment& env = Environment::Current();
  winpath::Parsed parsed = winpath::Parse(env.FullPath(path));
  winpath::Parsed prefix{parsed.drive, {}};
  if (env.DriveFolder(parsed.drive).empty()) throw failure;
  for (const std::string& part : parsed.parts) {
    prefix.parts.push_back(part);
    // Each prefix is looked up through HostPath again, so folders that already exist match without
    // regard to case, and a new folder keeps the spelling it was given.
    std::string win = winpath::Join(prefix);
    struct stat st {};
    fs::path host;
    if (HostStat(win, st, &host)) {
      if (!S_ISDIR(st.st_mode)) throw failure;
      continue;
    }
    if (!winpath::IsValidName(part) || ::mkdir(host.c_str(), 0777) != 0) throw failure;
  }
}

// Creates only the last folder, with no parents. *error becomes 0 on success, EINVAL for an
// invalid name, errno from mkdir, or ENOENT when the drive is not mapped.
bool CreateDir(std::string_view path, int* error) {
  int code = 0;
  try {
    Environment& env = Environment::Current();
    std::string full = env.FullPath(path);
    if (!winpath::IsValidName(winpath::NamePart(full)))
      code = EINVAL;
    else if (::mkdir(env.HostPath(full).c_str(), 0777) != 0)
      code = errno;
  } catch (const PlatformError&) {
    code = ENOENT;  // the drive is not mapped
  }
  if (error != nullptr) *error = code;
  return code == 0;
}

bool RemoveDir(std::string_view path) {
  struct stat st {};
  fs::path host;
  if (!HostStat(path, st, &host) || !S_ISDIR(st.st_mode)) return false;
  // A drive root, which has no path parts, is never removed.
  if (winpath::Parse(Environment::Current().FullPath(path)).parts.empty()) return false;
  return ::rmdir(host.c_str()) == 0;
}

bool DeleteFile(std::string_view path) {
  struct stat st {};
  fs::path host;
  if (!HostStat(path, st, &host) || S_ISDIR(st.st_mode)) return false;
  // POSIX unlink depends on the folder's permissions, not the file's, so the Windows read-only
  // rule has to be checked here.
  if ((st.st_mode & S_IWUSR) == 0) return false;  // read-only refuses deletion, even for root
  return ::unlink(host.c_str()) == 0;
}

bool RenameFile(std::string_view from, std::string_view to) {
  try {
    Environment& env = Environment::Current();
    if (!winpath::IsValidName(winpath::NamePart(env.FullPath(to)))) return false;
    fs::path dst = env.HostPath(to);
    struct stat st {};
    // An existing destination, even the source file itself under another spelling of its name,
    // makes the rename fail.
    if (::stat(dst.c_str(), &st) == 0) return false;  // Windows does not replace on rename
    return ::rename(env.HostPath(from).c_str(), dst.c_str()) == 0;
  } catch (const PlatformError&) {
    return false;
  }
}

// Host names are turned into Windows names before they are matched against the mask. Entries whose
// stat fails, such as broken links, are skipped. An unmapped drive or an unreadable folder gives
// an empty list, and an iteration error ends the listing early.
std::vector<FindEntry> FindFiles(std::string_view pattern, uint32_t attr_mask) {
  std::vector<FindEntry> out;
  Environment& env = Environment::Current();
  std::string full;
  fs::path folder;
  try {
    full = env.FullPath(pattern);
    std::string dir = winpath::FolderPart(full);
    folder = env.HostPath(dir);
  } catch (const PlatformError&) {
    return out;
  }
  std::string mask = winpath::NamePart(full);
  if (mask.empty()) return out;
  // For example, attr_mask = faDirectory gives excluded = faHidden|faSysFile, so folders are
  // listed but hidden or system entries are not.
  const uint32_t excluded = (faHidden | faSysFile | faDirectory) & ~attr_mask;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = WindowsNameOf(it->path().filename().native());
    if (!winpath::MatchMask(mask, name)) continue;
    struct stat st {};
    if (::stat(it->path().c_str(), &st) != 0) continue;
    FindEntry entry;
    entry.name = name;
    entry.attributes = AttributesOf(it->path(), st);
    if (entry.attributes & excluded) continue;
    entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    entry.dos_time = TimeToDosDateTime(st.st_mtime);
    // Nanoseconds since the epoch, which is finer than the two-second DOS stamp.
    entry.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out.push_back(std::move(entry));
  }
  return out;
}

uint32_t GetFileAttributes(std::string_view path) {
  struct stat st {};
  fs::path host;
  // All bits set is the failure value, so a caller must test for it before testing any single
  // attribute bit.
  if (!HostStat(path, st, &host)) return 0xFFFFFFFF;
  return AttributesOf(host, st);
}

namespace {
// Read-only is the owner's write bit; hidden, system and archive go to the extended attribute.
mode_t ModeWith(mode_t mode, uint32_t attributes) {
  // Only the permission bits are kept. Setting read-only clears every write bit, while clearing it
  // restores only the owner's bit: 0664 becomes 0444, then 0644.
  mode &= 07777;
  if (attributes & faReadOnly) return mode & static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  return mode | S_IWUSR;
}

struct XattrText {
  char text[16];
  size_t size;
};
XattrText XattrOf(uint32_t attributes) {
  XattrText x{};
  // This gives text such as "0x22". Sixteen bytes hold "0x" plus eight hex digits and the
  // terminator.
  std::snprintf(x.text, sizeof(x.text), "0x%x", attributes & kXattrBits);
  x.size = std::char_traits<char>::length(x.text);
  return x;
}
}  // namespace

bool SetFileAttributes(std::string_view path, uint32_t attributes) {
  struct stat st {};
  fs::path host;
  if (!HostStat(path, st, &host)) return false;
  // When chmod fails, the extended attribute is left as it was.
  if (::chmod(host.c_str(), ModeWith(st.st_mode, attributes)) != 0) return false;
  // Best effort: a file system without user extended attributes keeps only read-only.
  const XattrText x = XattrOf(attributes);
  ::setxattr(host.c_str(), kDosAttrib, x.text, x.size, 0);
  return true;
}

bool SetOpenFileAttributes(int fd, uint32_t attributes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  // A mode that is right already (a new file that is not read-only) is not set again.
  const mode_t mode = ModeWith(st.st_mode, attributes);
  if (mode != (st.st_mode & 07777) && ::fchmod(fd, mode) != 0) return false;
  const XattrText x = XattrOf(attributes);
  ::fsetxattr(fd, kDosAttrib, x.text, x.size, 0);
  return true;
}

namespace {
// The C library's time-zone state is shared by mktime and localtime_r; its own lock is not one
// the thread checker sees, so the conversions take this one, and never run at once.
std::mutex time_zone_guard;
}  // namespace

std::time_t DosDateTimeToTime(uint32_t dos) {
  std::tm tm{};
  // Bits 25-31 hold the years since 1980, 21-24 the month, 16-20 the day, 11-15 the hour, 5-10 the
  // minute, and 0-4 the seconds halved. For example, 0x2C210000 is 2002-01-01 00:00:00. A tm_isdst
  // of -1 lets mktime decide daylight saving time.
  tm.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
  tm.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
  tm.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
  tm.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
  tm.tm_min = static_cast<int>((dos >> 5) & 0x3F);
  tm.tm_sec = static_cast<int>(dos & 0x1F) * 2;
  tm.tm_isdst = -1;
  const std::lock_guard<std::mutex> lock(time_zone_guard);
  return std::mktime(&tm);
}

uint32_t TimeToDosDateTime(std::time_t t) {
  std::tm tm{};
  {
    const std::lock_guard<std::mutex> lock(time_zone_guard);
    localtime_r(&t, &tm);
  }
  // Any time before 1980 is clamped to 0x00210000.
  if (tm.tm_year < 80) return (1u << 21) | (1u << 16);  // 1980-01-01, the earliest DOS date
  return (static_cast<uint32_t>(tm.tm_year - 80) << 25) | (static_cast<uint32_t>(tm.tm_mon + 1) << 21) |
         (static_cast<uint32_t>(tm.tm_mday) << 16) | (static_cast<uint32_t>(tm.tm_hour) << 11) |
         (static_cast<uint32_t>(tm.tm_min) << 5) | static_cast<uint32_t>(tm.tm_sec / 2);
}

bool SetFileDate(std::string_view path, uint32_t dos) {
  struct stat st {};
  fs::path host;
  if (!HostStat(path, st, &host)) return false;
  std::time_t t = DosDateTimeToTime(dos);
  if (t == static_cast<std::time_t>(-1)) return false;
  // The access and modification times both get the same value.
  struct timespec times[2] = {{t, 0}, {t, 0}};
  return ::utimensat(AT_FDCWD, host.c_str(), times, 0) == 0;
}

uint32_t GetFileDate(std::string_view path) {
  struct stat st {};
  if (!HostStat(path, st)) return 0xFFFFFFFF;
  return TimeToDosDateTime(st.st_mtime);
}

std::optional<FileStamp> GetFileStamp(std::string_view path) {
  struct stat st {};
  fs::path host;
  if (!HostStat(path, st, &host)) return std::nullopt;
  return FileStamp{TimeToDosDateTime(st.st_mtime), AttributesOf(host, st)};
}

std::optional<FileStamp> GetOpenFileStamp(int fd, int64_t* size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  if (size) *size = static_cast<int64_t>(st.st_size);
  return FileStamp{TimeToDosDateTime(st.st_mtime), AttributesFrom(st, [fd](char* buf, size_t n) {
                     return ::fgetxattr(fd, kDosAttrib, buf, n);
                   })};
}

bool SetOpenFileDate(int fd, uint32_t dos) {
  // The files of an archive mostly share a handful of dates: the last conversion is kept, as
  // each asks the time zone afresh (a look at /etc/localtime per file).
  thread_local uint32_t last_dos = 0;
  thread_local std::time_t last_time = -1;
  // The start state (0, -1) forces a first conversion, and a failed conversion, which left
  // last_time at -1, is tried again instead of being reused.
  if (dos != last_dos || last_time == static_cast<std::time_t>(-1)) {
    last_time = DosDateTimeToTime(dos);
    last_dos = dos;
  }
  std::time_t t = last_time;
  if (t == static_cast<std::time_t>(-1)) return false;
  struct timespec times[2] = {{t, 0}, {t, 0}};
  return ::futimens(fd, times) == 0;
}

int64_t DiskFree(std::string_view drive_root) {
  if (drive_root.empty()) return -1;
  fs::path folder = Environment::Current().DriveFolder(drive_root[0]);
  struct statvfs vfs {};
  if (folder.empty() || ::statvfs(folder.c_str(), &vfs) != 0) return -1;
  // f_bavail counts the blocks available to an unprivileged user, not every free block.
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

int64_t HostFolderFree(std::string_view folder) {
  if (folder.empty()) return -1;
  fs::path host;
  try {
    // ExpandFileName resolves the folder against the environment's Windows current directory, not
    // the process's host directory.
    host = Environment::Current().HostPath(ExpandFileName(folder));
  } catch (const std::exception&) {
    return -1;  // a drive that is not mapped
  }
  std::error_code ec;
  // A folder that does not exist yet reports the free space of its nearest existing ancestor's
  // volume. The walk ends at "/" at the latest.
  while (!host.empty() && !fs::is_directory(host, ec)) {
    fs::path parent = host.parent_path();
    if (parent == host) return -1;
    host = parent;
  }
  struct statvfs vfs {};
  if (host.empty() || ::statvfs(host.c_str(), &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

std::string GetCurrentDir() {
  return Environment::Current().CurrentDir();
}
bool SetCurrentDir(std::string_view path) {
  return Environment::Current().SetCurrentDir(path);
}
std::string ExpandFileName(std::string_view path) {
  return Environment::Current().FullPath(path);
}
std::string GetWindowsDirectory() {
  return Environment::Current().WindowsDir();
}

}  // namespace tavora
