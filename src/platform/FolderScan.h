#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavora {

// One host folder read through one open handle: its entries each looked at once (without
// following a link), and its files deleted relative to that handle. Removing the files of a
// folder this way costs one look and one unlink per file, where a Windows path costs a lookup of
// the whole path for every call. A folder reached through a link in its last part is not opened.
class FolderScan {
 public:
  struct Entry {
    std::string name;       // the Windows name (WindowsNameOf)
    std::string host_name;  // the name on the host
    bool directory = false;
    bool link = false;       // a symbolic link, not followed: size and time are its own
    bool read_only = false;  // no write permission for the owner: DeleteFile refuses it
    int64_t size = 0;
    int64_t modified = 0;  // nanoseconds since 1970 (UTC)
  };

  FolderScan() = default;
  ~FolderScan();
  FolderScan(const FolderScan&) = delete;
  FolderScan& operator=(const FolderScan&) = delete;

  // Opens the folder at the Windows path folder; false when it is missing, no folder, or a link.
  bool Open(std::string_view folder);
  // The entries whose Windows name matches mask (winpath::MatchMask), in the host's order,
  // without "." and "..". Empty when the folder is not open or cannot be read.
  std::vector<Entry> List(std::string_view mask) const;
  // Deletes the entry's file: false for a folder, a read-only file or a failure.
  bool Delete(const Entry& entry) const;
  // Whether the link entry leads to a file (not a folder, not nowhere).
  bool LinkToFile(const Entry& entry) const;

 private:
  int fd_ = -1;
};

}  // namespace tavora
