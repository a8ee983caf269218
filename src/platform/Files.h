#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Windows file and folder services on the current Environment. Paths are Windows paths.
namespace tavora {

enum FileAttribute : uint32_t {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faVolumeID = 0x08,
  faDirectory = 0x10,
  faArchive = 0x20,
  faAnyFile = 0x3F,
};

struct FindEntry {
  std::string name;
  uint32_t attributes = 0;
  int64_t size = 0;
  uint32_t dos_time = 0;  // packed DOS date-time, local time
  int64_t modified = 0;   // the modification time in nanoseconds since 1970 (UTC)
};

bool FileExists(std::string_view path);  // an existing file (not a folder)
// The size of an existing file (not a folder), found as FileExists finds it; none when there is
// no such file.
std::optional<int64_t> FileSizeOf(std::string_view path);
bool DirectoryExists(std::string_view path);  // an existing folder
// Creates the folder and its missing parents; throws PlatformError "Unable to create directory"
// (also for an empty path or a name Windows refuses).
void ForceDirectories(std::string_view path);
// One level; false on failure, with the host's errno in *error when asked for.
bool CreateDir(std::string_view path, int* error = nullptr);
bool RemoveDir(std::string_view path);   // empty folders only
bool DeleteFile(std::string_view path);  // false for read-only, missing or a folder
bool RenameFile(std::string_view from, std::string_view to);

// Entries of the folder of pattern whose names match its last component with Windows mask
// rules. As FindFirst does: normal files always qualify, hidden, system and folder entries only
// when attr_mask names them. "." and ".." are never returned.
std::vector<FindEntry> FindFiles(std::string_view pattern, uint32_t attr_mask);

// -1 (all bits) when the file does not exist.
uint32_t GetFileAttributes(std::string_view path);
bool SetFileAttributes(std::string_view path, uint32_t attributes);

// Packed DOS date-time (date in the high word) in local time.
std::time_t DosDateTimeToTime(uint32_t dos);
uint32_t TimeToDosDateTime(std::time_t t);
bool SetFileDate(std::string_view path, uint32_t dos);
uint32_t GetFileDate(std::string_view path);  // 0xFFFFFFFF when missing
// Both of a file at one look-up: GetFileDate and GetFileAttributes; no value when missing.
struct FileStamp {
  uint32_t date;
  uint32_t attributes;
};
std::optional<FileStamp> GetFileStamp(std::string_view path);
// The two settings above on a file this process holds open (host descriptor fd): a writer sets
// them on the file it has just written without a second lookup of its path.
bool SetOpenFileDate(int fd, uint32_t dos);
// GetFileStamp of a file this process holds open, with its size: a reader that opened the file
// gets all three without looking its path up again.
std::optional<FileStamp> GetOpenFileStamp(int fd, int64_t* size = nullptr);
bool SetOpenFileAttributes(int fd, uint32_t attributes);

// Free bytes of the drive of path ("C:\"); -1 when the drive is not mapped.
int64_t DiskFree(std::string_view drive_root);
// Free bytes of the host file system holding folder, or of its nearest existing parent when it
// does not exist yet; -1 when none can be asked.
int64_t HostFolderFree(std::string_view folder);

std::string GetCurrentDir();
bool SetCurrentDir(std::string_view path);
std::string ExpandFileName(std::string_view path);  // full form of a relative path
std::string GetWindowsDirectory();

}  // namespace tavora
