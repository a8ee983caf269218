#pragma once
#include <string>

#include "platform/Environment.h"

namespace tavora {

// One "INIREG n" value of [INI\Registry]: Location, Section, Ident, Value separated by commas
// (a missing field reads as empty, text after a fourth comma is dropped).
struct IniRegEntry {
  std::string Location;  // INI file name, or root name, backslash and key path
  std::string Section;   // INI section, or the subkey under the key path
  std::string Ident;     // INI key, or value name
  std::string Value;

  // An INI entry when Location, upper-cased, contains ".INI" anywhere; else a registry entry.
  bool IsIni() const;
  // INI entry: the file as the log and the reset name it (Windows folder, "\", Location).
  std::string IniFilePath() const;
  // Registry entry: HKEY_LOCAL_MACHINE when Location contains that name in capitals, else
  // HKEY_CURRENT_USER; the key path is Location less the length of the root name and its
  // backslash, whatever those characters are.
  Hive RegistryRoot() const;
  std::string RegistryKeyPath() const;
};

IniRegEntry ParseIniRegEntry(std::string text);

}  // namespace tavora
