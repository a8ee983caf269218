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
  // INI entry: the full path of the file the profile functions write for Location, which the
  // log and the reset name too. For a bare name, the usual case, that is the Windows folder, "\"
  // and Location; a Location with a folder is logged and reset where it is written.
  std::string IniFilePath() const;
  // Registry entry: HKEY_LOCAL_MACHINE when Location contains that name in any case (so the
  // uninstaller, which reads the root without regard to case, removes the key the entry
  // wrote), else HKEY_CURRENT_USER; the key path is Location less the length of the root name
  // and its backslash, whatever those characters are.
  Hive RegistryRoot() const;
  std::string RegistryKeyPath() const;
  // The key that receives the value: key path, "\", Section (below the root).
  std::string RegistrySectionPath() const;
  // What the uninstall log records for a registry entry: Location, "\", Section.
  std::string RegistryLogText() const;
  // Why the installation may not write this entry, or "" when it may. An INI file named with a
  // folder must be named by its full path on a drive inside the root (a relative name would be
  // taken from the current folder, the medium's); a registry entry may not write into a key no
  // installation owns (IsProtectedRegistryKey: a hive's root, the keys one level below it, the
  // system's shared keys), which its uninstaller would delete.
  std::string Refusal() const;
};

IniRegEntry ParseIniRegEntry(std::string text);

}  // namespace tavora
