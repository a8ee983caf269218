#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegistryKey.h"

// The regedit export text format ("Windows Registry Editor Version 5.00"), used for the hive
// files and for reg export / reg import:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\Software\Maker]
//   "Path"="C:\\Apps\\Tool"
//   @="unnamed value"
//   "Flags"=dword:00000001
//
// Strings escape "\" and '"' with a backslash. "[-KEY]" deletes a key and "name"=- a value.
namespace tavora {

// One instruction of a .reg text, with the line it starts on (1-based).
struct RegRecord {
  enum class Kind { Key, DeleteKey, Value, DeleteValue };
  Kind kind = Kind::Key;
  int line = 0;
  Hive hive = Hive::LocalMachine;
  std::string key_path;  // below the hive root, e.g. "Software\Maker"; empty for the root itself
  RegistryValue value;   // Value, DeleteValue (name only)
};

// Parses a .reg text (CRLF or LF; Windows-1252 bytes, or UTF-8 or UTF-16LE after a byte order
// mark, converted to the product's text as TextOfUtf16 does; "REGEDIT4" accepted as the header).
// Throws PlatformError "<source_name>, line N: <reason>" at the first line that cannot be
// understood.
std::vector<RegRecord> ParseRegText(std::string_view text, const std::string& source_name);

// Fills the root of a hive from a hive file's text as it is parsed, without a list of its
// records. Throws as ParseRegText does, and for a key of the other hive.
void LoadRegText(RegistryKey& root, Hive hive, std::string_view text, const std::string& source_name);

// Applies records to the root of a hive; records of the other hive are skipped.
void ApplyRegRecords(RegistryKey& root, Hive hive, const std::vector<RegRecord>& records);

// The header line and the blank line after it, with CRLF line ends.
std::string RegTextHeader();
// Appends key (named full_path, e.g. "HKEY_CURRENT_USER\Software\X") and all keys below it:
// "[full_path]", its values, a blank line. A key with no values is written too, so empty keys
// survive a save; with skip_empty_root the top key is left out when it has no values.
void AppendRegText(std::string& out, const std::string& full_path, const RegistryKey& key,
                   bool skip_empty_root = false);

// One value line ("\"name\"=\"data\"" or "@=...") without its line end.
std::string FormatRegValue(const RegistryValue& value);

}  // namespace tavora
