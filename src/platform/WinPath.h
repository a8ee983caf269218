#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Windows path vocabulary, as pure string functions: nothing here touches the disk.
namespace tavora::winpath {

inline bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Case folding of Windows-1252 names (A-Z and the accented letters, AnsiLower and AnsiUpper),
// the way the file system, the registry and the profile functions compare names.
char FoldCase(char c);
bool EqualNoCase(std::string_view a, std::string_view b);
std::string ToUpper(std::string_view text);

// "C:\Apps\Tool" -> drive 'C', parts {"Apps","Tool"}.
struct Parsed {
  char drive = 0;  // upper-case letter
  std::vector<std::string> parts;
};

// Resolves path against current_dir (a full path such as "C:\Work") into a full path: both
// separators accepted, "." dropped, ".." never climbs above the drive root, repeated
// separators folded, no trailing backslash except on a drive root ("C:\").
// Throws PlatformError for a path that has no drive and no usable current directory.
std::string FullPath(std::string_view path, std::string_view current_dir);
Parsed Parse(std::string_view full_path);
std::string Join(const Parsed& parsed);

bool IsAbsolute(std::string_view path);  // "C:\x", "\x" or "/x"

// Folder part: up to and including the last backslash, slash or colon; name part: the rest.
// Both separators count because every path below splits at both.
std::string FolderPart(std::string_view path);
std::string NamePart(std::string_view path);
// The name part of a name that comes from outside (a stored entry, a configuration line), to be
// used as one file name in a folder of ours: cut like NamePart, and refused (no value) when it
// is empty, "." or "..", which would name the folder itself or its parent.
std::optional<std::string> SafeNamePart(std::string_view path);
std::string WithTrailingBackslash(std::string_view path);

// A name Windows refuses to create: <>:"/\|?*, control characters, trailing dot or space,
// empty, or a reserved device name (CON, NUL, COM1, ...).
bool IsValidName(std::string_view name);

// File-name mask matching with Windows rules: '*' any run, '?' one character, case ignored,
// and a mask ending in ".*" also matches names without a dot ("*.*" matches "README").
bool MatchMask(std::string_view mask, std::string_view name);

}  // namespace tavora::winpath
