#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tavora {

// install.manifest: the files an installation run wrote, beside uninstaller.cfg in the
// installation folder. One line per file, "WINDOWS_PATH<TAB>SIZE<TAB>SHA256" and CR LF, in
// Windows-1252 like every path of the system, SHA-256 as 64 lower-case hex digits. The
// uninstaller compares a file with its line to tell a file the installation wrote, unchanged,
// from a file the user added or changed since. docs/uninstall-log.md describes it.
struct ManifestEntry {
  std::string Path;  // full Windows path as the run wrote it
  uint64_t Size = 0;
  std::string Sha256;  // 64 lower-case hex digits

  bool operator==(const ManifestEntry&) const = default;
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

 private:
  std::string file_;
  int fd_ = -1;
};

// The size and SHA-256 of the file at path (a Windows path); throws PlatformError when it
// cannot be read.
ManifestEntry MeasureFile(const std::string& path);

// The manifest's lines in file order. A path recorded twice (compared without regard to case,
// as Windows names compare) stands once, at its first place, with its last size and digest: a
// later copy replaced the earlier file. Lines that are not complete records (a line torn by a
// killed run) are dropped. A missing file reads empty.
std::vector<ManifestEntry> ReadInstallManifest(const std::string& file);

}  // namespace tavora
