#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/IniDocument.h"

// The Windows profile (INI) functions on the current Environment. `file` is a Windows path; a
// name without a folder lies in the Windows folder, a relative path starts at the current folder.
//
// Section and key names compare without regard to case (ASCII). A value is the text after the
// first "=" of its line with blanks and tabs around it removed. A missing or unreadable file reads
// as a file with no keys. Values and key lists are read whole, with no fixed buffer limit.
// Writes are load-modify-save under a lock of the file's folder with an atomic replace, so two
// processes writing the same file at once both keep their keys.
namespace tavora {

// An integer as ReadProfileInteger reads it; nullopt for any other text.
std::optional<int32_t> ParseProfileInteger(std::string_view text);

// The full Windows path the profile functions use for `file`.
std::string ProfileFilePath(std::string_view file);

// The file as every reader of profiles sees it: a missing or unreadable file is one with no keys.
IniDocument LoadProfile(std::string_view file);

// The value of the first key `key` in the first section `section`; nullopt when either is missing.
std::optional<std::string> ReadProfileValue(std::string_view file, std::string_view section,
                                            std::string_view key);
std::string ReadProfileString(std::string_view file, std::string_view section, std::string_view key,
                              std::string_view default_value);
// Optional sign and decimal digits, or hexadecimal after "0x", "0X" or "$"; anything else,
// including a number outside the 32-bit range, gives the default.
int32_t ReadProfileInteger(std::string_view file, std::string_view section, std::string_view key,
                           int32_t default_value);
// Read as an integer: 0 is false, any other number true, text gives the default.
bool ReadProfileBool(std::string_view file, std::string_view section, std::string_view key,
                     bool default_value);
// Key names of the section in file order (the text before the first "=" of each key line).
std::vector<std::string> ReadProfileSection(std::string_view file, std::string_view section);
// Section names in file order, each once.
std::vector<std::string> ReadProfileSections(std::string_view file);

// Writes key=value: an existing key keeps its line and position, a new key goes after the last
// key of its section, a new section at the end of the file; the file is created when missing.
// Throws PlatformError "Unable to write to <file>" when the folder does not exist, the file is
// read-only, or a name or the value holds a line break (which would forge other lines).
void WriteProfileString(std::string_view file, std::string_view section, std::string_view key,
                        std::string_view value);

// Removes key from section (IniDocument::Remove); a missing file or key changes nothing. False
// when there was nothing to remove; throws as WriteProfileString does.
bool DeleteProfileKey(std::string_view file, std::string_view section, std::string_view key);

// A run's INI writes in one write of each file. While a batch is open, WriteProfileString and
// DeleteProfileKey check their arguments and record the change; Commit then writes each file
// once, under the lock a single write takes: it reads the file as it is at that moment, applies
// the recorded changes in their order and replaces the file atomically, so a key another process
// wrote meanwhile is kept. A file whose text the changes leave as it was is not written, nor is
// a missing file that only loses keys. Reads see the files, not the batch's changes; in a batch
// DeleteProfileKey returns whether the file exists. A batch that ends without Commit writes
// nothing. A batch opened while another is open joins it.
class ProfileBatch {
 public:
  ProfileBatch();
  ~ProfileBatch();
  ProfileBatch(const ProfileBatch&) = delete;
  ProfileBatch& operator=(const ProfileBatch&) = delete;
  // Writes the changed files in the order they were first changed; throws PlatformError
  // "Unable to write to <file>" at the first that cannot be written (those after it stay as
  // they were). The batch is closed afterwards either way.
  void Commit();

  struct State;

 private:
  State* state_ = nullptr;  // null for a batch that joined an outer one
};

// The profile functions bound to one file, as the configuration code reads them.
class TIniFile {
 public:
  explicit TIniFile(std::string_view file) : file_(file) {}
  const std::string& FileName() const { return file_; }

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    return ReadProfileString(file_, section, key, def);
  }
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
    return ReadProfileInteger(file_, section, key, def);
  }
  bool ReadBool(std::string_view section, std::string_view key, bool def) const {
    return ReadProfileBool(file_, section, key, def);
  }
  bool ValueExists(std::string_view section, std::string_view key) const {
    return ReadProfileValue(file_, section, key).has_value();
  }
  std::vector<std::string> ReadSection(std::string_view section) const {
    return ReadProfileSection(file_, section);
  }
  std::vector<std::string> ReadSections() const { return ReadProfileSections(file_); }
  void WriteString(std::string_view section, std::string_view key, std::string_view value) const {
    WriteProfileString(file_, section, key, value);
  }

 private:
  std::string file_;
};

}  // namespace tavora
