/*
 * Splits an "INIREG n" value into its four fields and answers the per-entry questions: INI or
 * registry, where the write goes, what the log records and whether the write is allowed.
 */
#include "engine/IniRegEntry.h"

#include "engine/Ownership.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/WinPath.h"
#include "state/Routines.h"

namespace tavora {

IniRegEntry ParseIniRegEntry(std::string text) {
  IniRegEntry entry;
  for (std::string* field : {&entry.Location, &entry.Section, &entry.Ident, &entry.Value})
    CutFirstToken(text, ',', *field);
  return entry;
}

bool IniRegEntry::IsIni() const {
  return winpath::ToUpper(Location).find(".INI") != std::string::npos;
}

std::string IniRegEntry::IniFilePath() const {
  return ProfileFilePath(Location);
}

Hive IniRegEntry::RegistryRoot() const {
  return winpath::ToUpper(Location).find("HKEY_LOCAL_MACHINE") != std::string::npos ? Hive::LocalMachine
                                                                                    : Hive::CurrentUser;
}

std::string IniRegEntry::RegistryKeyPath() const {
  // 18 and 19 skip the root name and its backslash: "HKEY_CURRENT_USER\Software\Maker" gives
  // "Software\Maker"; a Location no longer than the cut gives an empty path.
  const size_t cut = RegistryRoot() == Hive::LocalMachine ? 19 : 18;
  return Location.size() > cut ? Location.substr(cut) : std::string();
}

std::string IniRegEntry::RegistrySectionPath() const {
  // With an empty key path the result starts with the backslash: "\" and Section.
  return RegistryKeyPath() + "\\" + Section;
}

std::string IniRegEntry::RegistryLogText() const {
  return Location + "\\" + Section;
}

std::string IniRegEntry::Refusal() const {
  if (IsIni()) {
    // Checked first: a bare name needs neither a full path nor a drive check.
    if (FolderPart(Location).empty()) return {};  // a bare name: the Windows folder
    if (!IsFullPath(Location))
      return "the INI file " + Location +
             " is not named by its full path, so it would be taken from the current folder";
    if (OnForeignDrive(Location))
      return "the INI file " + Location + " lies on drive " + Location.substr(0, 2) +
             ", which maps outside the Windows root";
    return {};
  }
  if (IsProtectedRegistryKey(RegistrySectionPath())) {
    std::string key = HiveName(RegistryRoot());
    // Rebuilt from the split names so the message shows the key as a full name under its root.
    for (const std::string& name : SplitKeyPath(RegistrySectionPath())) key += "\\" + name;
    return "the registry key " + key +
           " belongs to the system or to every program (a hive's root, a key one level below it or a "
           "shared key), not to this installation";
  }
  return {};
}

}  // namespace tavora
