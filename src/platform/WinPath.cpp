/*
 * Pure string handling for Windows paths, with no disk access: case folding through the ANSI
 * tables, splitting a drive-letter path into an upper-case drive and a list of parts, resolving
 * relative paths against a current folder, cutting folder and name parts, checking names and
 * matching masks. FullPath drives the path work. It builds a Parsed from the path itself or from
 * current_dir, lets Apply fold each further segment into the parts, and has Join write the result
 * back. FormatMessage, in the outer namespace, fills in the first "%s" of a message pattern.
 */
#include "platform/WinPath.h"

#include <array>

#include "platform/Ansi.h"
#include "platform/PlatformError.h"

namespace tavora {

// Only the first "%s" is replaced. A pattern without one comes back unchanged, and any later "%s"
// stays as written: ("Cannot open file %s", "a.txt") gives "Cannot open file a.txt".
std::string FormatMessage(const std::string& pattern, const std::string& arg) {
  std::string out = pattern;
  auto pos = out.find("%s");
  if (pos != std::string::npos) out.replace(pos, 2, arg);
  return out;
}

}  // namespace tavora

namespace tavora::winpath {

char FoldCase(char c) {
  return AnsiLower(c);
}

// The sizes must match first, since folding maps one char to one char; each pair is then compared
// through FoldCase on both sides.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

std::string ToUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AnsiUpper(c);
  return out;
}

// A drive prefix is an ASCII letter followed by ':'. Accented letters and digits never count as
// drives.
static bool HasDrive(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// A drive path counts only with a separator right after the colon, so "C:x" (relative to that
// drive's folder) is not absolute, while "\x" and "/x" are.
bool IsAbsolute(std::string_view path) {
  if (HasDrive(path)) return path.size() >= 3 && IsSeparator(path[2]);
  return !path.empty() && IsSeparator(path[0]);
}

// Walks rest one segment at a time. The loop runs up to i == size so that the last segment is
// seen, including an empty one after a trailing separator. Example: parts {"A"} with rest
// "\B\.\..\C" gives {"A","C"}.
static void Apply(std::vector<std::string>& parts, std::string_view rest) {
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsSeparator(rest[j])) ++j;
    std::string_view part = rest.substr(i, j - i);
    if (part.empty() || part == ".") {
      // folded separator or current folder
    } else if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // never above the drive root
    } else {
      parts.emplace_back(part);
    }
    i = j + 1;
  }
}

Parsed Parse(std::string_view full_path) {
  if (!HasDrive(full_path)) throw PlatformError("Invalid path: " + std::string(full_path));
  Parsed out;
  // The drive letter is upper-cased through ToUpper, so 'c' becomes 'C'.
  out.drive = static_cast<char>(ToUpper(full_path.substr(0, 1))[0]);
  // Skips "X:"; Apply ignores the separator after it, so "C:" and "C:\" both give no parts.
  Apply(out.parts, full_path.substr(2));
  return out;
}

std::string Join(const Parsed& parsed) {
  // A drive with no parts yields "C:\", the only result that ends in a backslash.
  std::string out{parsed.drive, ':', '\\'};
  for (size_t i = 0; i < parsed.parts.size(); ++i) {
    if (i) out += '\\';
    out += parsed.parts[i];
  }
  return out;
}

std::string FullPath(std::string_view path, std::string_view current_dir) {
  Parsed base;
  if (HasDrive(path)) {
    base.drive = static_cast<char>(ToUpper(path.substr(0, 1))[0]);
    std::string_view rest = path.substr(2);
    if (!rest.empty() && IsSeparator(rest[0])) {
      Apply(base.parts, rest);
      return Join(base);
    }
    // "D:name" is relative to the current folder when it is on that drive, else to the root.
    if (HasDrive(current_dir) && FoldCase(current_dir[0]) == FoldCase(path[0])) base = Parse(current_dir);
    Apply(base.parts, rest);
    return Join(base);
  }
  // A path without a drive can only be resolved against a current folder that has one.
  if (!HasDrive(current_dir)) throw PlatformError("Invalid path: " + std::string(path));
  base = Parse(current_dir);
  // A leading separator means the root of the current folder's drive: "\Temp" against "C:\Work"
  // gives "C:\Temp".
  if (!path.empty() && IsSeparator(path[0])) base.parts.clear();
  Apply(base.parts, path);
  return Join(base);
}

std::string FolderPart(std::string_view path) {
  // The colon counts as a cut too, so "D:x.txt" splits into "D:" and "x.txt".
  auto pos = path.find_last_of("\\/:");
  if (pos == std::string_view::npos) return {};
  return std::string(path.substr(0, pos + 1));
}

std::string NamePart(std::string_view path) {
  auto pos = path.find_last_of("\\/:");
  if (pos == std::string_view::npos) return std::string(path);
  return std::string(path.substr(pos + 1));
}

std::optional<std::string> SafeNamePart(std::string_view path) {
  std::string name = NamePart(path);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

std::string WithTrailingBackslash(std::string_view path) {
  std::string out(path);
  if (out.empty() || out.back() != '\\') out += '\\';
  return out;
}

bool IsValidName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 32 || std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  // The device check looks at the part before the first dot, upper-cased, so "nul.txt" and
  // "Com1.log" are refused as well.
  std::string stem = ToUpper(name.substr(0, name.find('.')));
  static const std::array<const char*, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
  for (const char* d : kDevices)
    if (stem == d) return false;
  if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
      stem[3] <= '9')
    return false;
  return true;
}

static bool MatchFrom(std::string_view mask, std::string_view name) {
  // Iterative wildcard match with one back-tracking point for the last '*'.
  size_t m = 0, n = 0, star = std::string_view::npos, retry = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || FoldCase(mask[m]) == FoldCase(name[n]))) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      // Records the star and where the name stood. A later mismatch restarts just after the star,
      // with the name one character further on.
      star = m++;
      retry = n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++retry;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // Trailing stars match an empty rest; anything else left in the mask fails. Trace of "a*c"
  // against "abc": 'a' matches, the star is recorded, 'b' fails against 'c' so the star absorbs
  // it, then 'c' matches and the mask is used up.
  return m == mask.size();
}

bool MatchMask(std::string_view mask, std::string_view name) {
  if (MatchFrom(mask, name)) return true;
  // Windows lets a trailing ".*" (and a trailing '.') match a name that has no extension.
  if (name.find('.') == std::string_view::npos) {
    // Only for names without a dot: "*.*" against "README" is retried as "*", and "READ*." as
    // "READ*".
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*")
      return MatchFrom(mask.substr(0, mask.size() - 2), name);
    if (!mask.empty() && mask.back() == '.') return MatchFrom(mask.substr(0, mask.size() - 1), name);
  }
  return false;
}

}  // namespace tavora::winpath
