#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavora {

// The uninstall log's name in the installation folder.
inline constexpr const char* kUninstallLogName = "uninstaller.cfg";

// The uninstall log uninstaller.cfg: a profile (INI) file whose keys name what an installation
// made. Sections "Files", "Folder" and "Registry" hold keys with empty values ("key="), section
// "Name" the key "Title" with the product title. docs/uninstall-log.md describes the format.
//
// The writer keeps the layout the profile functions would give (keys compare without regard to
// case, a key stands once in its section in the place it was first logged, new sections go to the
// end), so the closed file is exactly what WriteProfileString calls would have produced.
//
// A process killed at any point leaves a log naming everything logged so far: Log returns only
// after its line has reached the operating system, and the file is a valid profile file at every
// moment. A profile write replaces the whole file with an fsync (about 10 ms), far too slow for a
// log of thousands of entries, so while the log is open each section is followed by a blank
// filler line that new keys overwrite in place with pwrite (no fsync); a new line is first
// written commented out and then switched on by overwriting its ";" with a blank, so even a line
// torn by a kill mid-write is a comment, never a cut-off path. When a filler runs out the file is
// laid out again with larger fillers through a temporary file and a rename. Close writes the
// plain layout and makes it durable with one fsync.
class UninstallLog {
 public:
  // Deletes an existing log at file (a Windows path), so the log describes one installation. The
  // file is created by the first write; its folder need not exist before then.
  explicit UninstallLog(std::string file);
  // Closes the log; a failure to close is passed over here (call Close to see it).
  ~UninstallLog();
  UninstallLog(const UninstallLog&) = delete;
  UninstallLog& operator=(const UninstallLog&) = delete;

  const std::string& FileName() const { return file_; }

  // Writes key with an empty value into section; a key already there (in any case) stays as and
  // where it is. Blanks around the key are dropped, as the profile functions drop them; an empty
  // key logs nothing. Throws PlatformError "Unable to write to <file>" when the file cannot be
  // written (its folder missing, for one) or the key holds a line break.
  void Log(std::string_view section, std::string_view key);
  // Writes key=value into section, replacing the value of an existing key.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // The product title: key "Title" of section "Name".
  void WriteTitle(std::string_view title) { WriteString("Name", "Title", title); }

  // Writes the final layout (no fillers) durably. Further writes reopen the log.
  void Close();

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
    std::unordered_map<std::string, size_t> index;  // upper-cased key -> entry
    // Where this section's filler line lies in the file and how long it is (blanks and "\n").
    size_t filler_at = 0;
    size_t filler_size = 0;
  };

  Section* FindSection(std::string_view name);
  static Entry* FindEntry(Section& section, std::string_view key);
  void Add(std::string_view section, std::string_view key, std::string_view value);
  // Writes the line into the filler of section, or lays the file out again when it does not fit.
  void Append(Section& section, const std::string& line);
  void LayOut();
  std::string Text(bool with_fillers);
  // Replaces the file with text through a temporary file and a rename.
  void Replace(const std::string& text, bool durable);
  [[noreturn]] void Fail(const std::string& why) const;

  std::string file_;
  std::filesystem::path host_;
  std::vector<Section> sections_;
  int fd_ = -1;             // the file as laid out with fillers; -1 before the first write and after Close
  bool written_ = false;    // the file at host_ is this log's own
  bool unwritten_ = false;  // a write failed: the file lacks entries the log holds
};

// What the uninstaller reads from a log: the key lists of "Files", "Folder" and "Registry" in
// file order, and the title. The lists hold every key: unlike the Windows profile functions, whose
// 16384-byte buffer drops the keys beyond it, our reader has no limit. A missing log reads empty.
struct UninstallLogContents {
  std::vector<std::string> Files;
  std::vector<std::string> Folder;
  std::vector<std::string> Registry;
  std::string Title;
};

UninstallLogContents ReadUninstallLog(const std::string& file);

}  // namespace tavora
