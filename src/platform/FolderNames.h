#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The case-insensitive name lookup of host folders, remembered per folder.
//
// Finding "readme.TXT" in a folder the host treats case-sensitively means reading the folder;
// doing that for every new file makes an extraction of n files into one folder cost n^2 entry
// reads. Each folder read is kept with an inotify watch on it: changes by anyone (this process
// or another) are queued by the kernel when they happen and applied before the next answer, so
// a file created, removed or renamed behind our back is seen. The folder's device and inode are
// compared on every use, so a path that now names another folder is read again. Where inotify
// is unavailable or out of watches, the folder is read on every lookup, as without the cache.
namespace tavora::foldernames {

// The spelling on disk of the entry of folder whose Windows name (WindowsNameOf: a UTF-8 host
// name read as Windows-1252, other bytes as they are) equals the Windows name name without
// regard to case (the first one the folder lists when several do); no value when there is none
// or the folder cannot be read. So "f\xFCr" (Windows-1252) finds the host's "FÜR" (UTF-8) and an
// older root's raw "f\xFCr" alike.
// With folder_is_one, whether folder was found to be a folder (through links) on the way: a
// caller that wants to know that too needs no look of its own.
std::optional<std::string> FindNoCase(const std::filesystem::path& folder, std::string_view name,
                                      bool* folder_is_one = nullptr);

}  // namespace tavora::foldernames
