#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Load-modify-save of one host file that several processes may change at once.
namespace tavora {

// The whole file; nullopt when it does not exist. Throws PlatformError when it exists but
// cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& host);

// Holds an exclusive lock (flock) on the file's folder, reads the file, calls change with its
// content (nullopt when missing) and, when change returns a text, writes that text to a
// temporary file in the same folder, flushes it and renames it over the file. Readers therefore
// see the old or the new file, never a part of one, and two writers take turns. The file's
// permissions and DOS attributes carry over to the new file. Throws PlatformError with
// error_message when the folder is missing or the file cannot be replaced.
void UpdateFileLocked(
    const std::filesystem::path& host,
    const std::function<std::optional<std::string>(const std::optional<std::string>&)>& change,
    const std::string& error_message);

// Holds the exclusive lock of a folder, the one UpdateFileLocked takes, for its lifetime, so
// that a run can load a file once, change it many times and write it once while no other
// process writes there. UpdateFileLocked and ReplaceFileText of this process do not lock a
// folder held this way again. Throws PlatformError with error_message when the folder cannot
// be opened or locked.
class FolderLock {
 public:
  FolderLock(const std::filesystem::path& folder, const std::string& error_message);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// The write step of UpdateFileLocked on its own: text replaces host through a temporary file
// that is flushed and renamed, with the same checks, permissions and attributes. The caller
// holds the folder's lock (FolderLock).
void ReplaceFileText(const std::filesystem::path& host, const std::string& text,
                     const std::string& error_message);

// How many files this process has replaced (UpdateFileLocked, ReplaceFileText) so far.
uint64_t ReplacedFileCount();

}  // namespace tavora
