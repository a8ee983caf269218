#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavora {

// The manifest's name, beside the uninstall log in the installation folder.
inline constexpr const char* kInstallManifestName = "install.manifest";

// install.manifest: the files an installation run wrote, beside uninstaller.cfg in the
// installation folder. One line per file, "WINDOWS_PATH<TAB>SIZE<TAB>SHA256<TAB>MODIFIED" and
// CR LF, in Windows-1252 like every path of the system, SHA-256 as 64 lower-case hex digits,
// MODIFIED the file's modification time in nanoseconds since 1970 (UTC) as the run left it
// (older manifests lack it). The uninstaller compares a file with its line to tell a file the
// installation wrote, unchanged, from a file the user added or changed since.
// docs/uninstall-log.md describes it.
struct ManifestEntry {
  std::string Path;  // full Windows path as the run wrote it
  uint64_t Size = 0;
  std::string Sha256;     // 64 lower-case hex digits
  int64_t Modified = -1;  // nanoseconds since 1970; -1 when not recorded

  bool operator==(const ManifestEntry&) const = default;
};

// Beside the file lines, the manifest records everything else the run made and so owns, one
// tagged line each, fields separated by tabs (readers that know only file lines drop them):
//   folder   PATH                      a folder the run created (intermediate ones too)
//   link     PATH                      a shell link the run wrote
//   inifile  PATH  created|existing    an INI file the entries wrote, and whether the run made it
//   inikey   PATH  SECTION  KEY        a key the entries wrote into it
//   regkey   KEY   created|existing    a registry key ("HKEY_LOCAL_MACHINE\Software\Maker") the
//                                      entries wrote into, and whether the run made it
//   regvalue KEY   NAME                a value the entries wrote into it
struct OwnedIniFile {
  std::string Path;
  bool Created = false;
  bool operator==(const OwnedIniFile&) const = default;
};
struct OwnedIniKey {
  std::string File;
  std::string Section;
  std::string Key;
  bool operator==(const OwnedIniKey&) const = default;
};
struct OwnedRegistryKey {
  std::string Key;  // with its hive's full name first
  bool Created = false;
  bool operator==(const OwnedRegistryKey&) const = default;
};
struct OwnedRegistryValue {
  std::string Key;
  std::string Name;
  bool operator==(const OwnedRegistryValue&) const = default;
};

// What a link, an INI key and a registry value held when the run wrote them, so that a later
// check can tell a changed one from an intact one (older manifests lack these lines; the item is
// then checked for presence only):
//   linktarget PATH  TARGET                the program a link points at
//   inivalue   PATH  SECTION  KEY  VALUE   the value written to an INI key
//   regdata    KEY   NAME  VALUE           the string written to a registry value
// A value holding a tab or a line break is not recorded (no line could hold it).
struct RecordedLinkTarget {
  std::string Link;
  std::string Target;
  bool operator==(const RecordedLinkTarget&) const = default;
};
struct RecordedIniValue {
  std::string File;
  std::string Section;
  std::string Key;
  std::string Value;
  bool operator==(const RecordedIniValue&) const = default;
};
struct RecordedRegistryData {
  std::string Key;
  std::string Name;
  std::string Value;
  bool operator==(const RecordedRegistryData&) const = default;
};

// The menu entries of the host's desktop made for the links in a Wine prefix (MenuEntries.h),
// host paths (bytes as the host names them), in lines that readers of older versions drop:
//   menufile   HOST_PATH  SHA256   a file written (a .desktop, .directory or .menu file) and
//                                  the SHA-256 of what was written
//   menufolder HOST_PATH           a folder made for them
struct MenuFile {
  std::string Path;  // host path
  std::string Sha256;
  bool operator==(const MenuFile&) const = default;
};

// Everything a manifest records, each list in file order, each item once (compared without
// regard to case; a later line about the same item wins).
struct InstallRecord {
  std::vector<ManifestEntry> Files;
  std::vector<std::string> Folders;
  std::vector<std::string> Links;
  std::vector<OwnedIniFile> IniFiles;
  std::vector<OwnedIniKey> IniKeys;
  std::vector<OwnedRegistryKey> RegistryKeys;
  std::vector<OwnedRegistryValue> RegistryValues;
  std::vector<RecordedLinkTarget> LinkTargets;
  std::vector<RecordedIniValue> IniValues;
  std::vector<RecordedRegistryData> RegistryData;
  std::vector<MenuFile> MenuFiles;  // in file order, host paths compared exactly
  std::vector<std::string> MenuFolders;
};

// Writes the manifest line by line while the files are copied: each line is appended with one
// write and reaches the operating system before Add returns, so a run killed at any point leaves
// a manifest of every file finished so far (at most the last line torn, which the reader drops).
class InstallManifestWriter {
 public:
  // Deletes an existing manifest at file (a Windows path): a manifest describes one run. The
  // file is created by the first Add; its folder need not exist before then.
  explicit InstallManifestWriter(std::string file);
  ~InstallManifestWriter();
  InstallManifestWriter(const InstallManifestWriter&) = delete;
  InstallManifestWriter& operator=(const InstallManifestWriter&) = delete;

  const std::string& FileName() const { return file_; }

  // Appends one line. Throws PlatformError "Unable to write to <file>" when it cannot, or when
  // the path holds a tab or a line break (no Windows path does).
  void Add(const ManifestEntry& entry);
  // Measures the file at path as it stands now (size and SHA-256) and appends its line.
  // Throws PlatformError when the file cannot be read or the line cannot be written.
  void Record(const std::string& path);
  // The tagged lines above; each throws as Add does (also for a field holding a tab or a line
  // break, which no record could read back).
  void AddFolder(const std::string& path);
  void AddLink(const std::string& path);
  void AddIniFile(const OwnedIniFile& file);
  void AddIniKey(const OwnedIniKey& key);
  void AddRegistryKey(const OwnedRegistryKey& key);
  void AddRegistryValue(const OwnedRegistryValue& value);
  // The contents lines; a field holding a tab or a line break leaves the line out.
  void AddLinkTarget(const RecordedLinkTarget& target);
  void AddIniValue(const RecordedIniValue& value);
  void AddRegistryData(const RecordedRegistryData& data);
  // The menu entries' lines; each throws as Add does.
  void AddMenuFile(const MenuFile& file);
  void AddMenuFolder(const std::string& path);

 private:
  void WriteLine(const std::vector<std::string_view>& fields);
  void AddContentLine(const std::vector<std::string_view>& fields);
  std::string file_;
  int fd_ = -1;
};

// The modification time a manifest may record for a file: modified when it lies at least two
// seconds before now, -1 otherwise. Any later write stamps a file with a time of the clock, so a
// file changed after it was recorded never shows a time recorded this way (unless the clock goes
// back or the time is set by hand); a time of a moment ago could be shared by such a write.
int64_t RecordableTime(int64_t modified);

// The size, SHA-256 and modification time (as RecordableTime gives it) of the file at path (a
// Windows path), read through one open; throws PlatformError when it cannot be read.
ManifestEntry MeasureFile(const std::string& path);

// The manifest's lines in file order. A path recorded twice (compared without regard to case,
// as Windows names compare) stands once, at its first place, with its last size and digest: a
// later copy replaced the earlier file. Lines that are not complete records (a line torn by a
// killed run) are dropped. A missing file reads empty.
std::vector<ManifestEntry> ReadInstallManifest(const std::string& file);

// Every record of the manifest text (the file lines as ReadInstallManifest reads them, and the
// tagged lines); lines that are no complete record are dropped. Never throws.
InstallRecord ParseInstallRecord(std::string_view text);
// The same for the file, read a block at a time; a missing file reads empty. Throws
// PlatformError when it cannot be read.
InstallRecord ReadInstallRecord(const std::string& file);

// Takes each file line of a manifest as it is read, with the offset of its line in the file.
using ManifestFileSink = std::function<void(const ManifestEntry& entry, uint64_t offset)>;
// The same, but every file line goes to on_file, in file order and repeats included, instead of
// into Files: a reader that keeps the files in a form of its own never holds them twice.
InstallRecord ReadInstallRecord(const std::string& file, const ManifestFileSink& on_file);
// The file line that starts at offset in the manifest file, read back; no value when no complete
// file line starts there (the file changed since, or cannot be read).
std::optional<ManifestEntry> ReadManifestFileLine(const std::string& file, uint64_t offset);

}  // namespace tavora
