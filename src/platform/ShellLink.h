#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Shell links (.lnk) in the binary format Microsoft documents as [MS-SHLLINK] "Shell Link
// (.LNK) Binary File Format". We write the subset a link made through IShellLink carries for a
// local target: the header with the target's attributes, times and size, a LinkInfo with the
// volume and the local base path (in ANSI, and in Unicode too when it holds characters outside
// ASCII), the working folder and the icon location as Unicode strings converted from
// Windows-1252, and the terminal block. The reader also takes links Windows itself writes (ID
// lists, ANSI strings, extra data blocks); it skips what it does not show.
namespace tavora {

struct ShellLink {
  std::string target;             // LinkInfo local base path (with its common path suffix)
  std::string working_directory;  // empty: no working folder
  std::string icon_location;      // empty: the target's own icon
  int32_t icon_index = 0;
  std::string arguments;
  std::string description;    // the link's name string
  std::string relative_path;  // the target relative to the link
  // Header fields; on writing, SaveShellLink takes them from the target when it exists.
  uint32_t file_attributes = 0;
  uint64_t creation_time = 0;  // FILETIME: 100 ns units since 1601-01-01 UTC
  uint64_t access_time = 0;
  uint64_t write_time = 0;
  uint32_t file_size = 0;
  uint32_t show_command = 1;  // SW_SHOWNORMAL
  uint32_t link_flags = 0;    // as read; ignored on writing
};

// The bytes of a link. Strings are product text (ANSI bytes), stored converted to UTF-16; a
// string longer than 65535 characters or holding a NUL raises PlatformError.
std::string EncodeShellLink(const ShellLink& link);
// Reads a link; PlatformError "Invalid shell link: ..." for anything that is not one. Unicode
// strings come back as ANSI, '?' standing for characters outside Windows-1252.
ShellLink DecodeShellLink(std::string_view bytes);

// Writes the link at the Windows path link_path. The header takes the attributes, times and size
// of link.target when it exists on this environment. The file is written to a temporary file in
// the same folder and renamed over link_path, so a reader never sees half a link and whatever
// stood at the path (a symbolic link too) is replaced, never followed. Raises PlatformError
// "Cannot create file <path>" when the name is one Windows refuses, the folder is missing, the
// path is a folder or a read-only file, or the write fails.
void SaveShellLink(std::string_view link_path, const ShellLink& link);
// Reads the link at the Windows path; PlatformError when it cannot be read or is no link.
ShellLink LoadShellLink(std::string_view link_path);

}  // namespace tavora
