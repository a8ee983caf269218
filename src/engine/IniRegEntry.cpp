#include "engine/IniRegEntry.h"

#include "platform/ProfileFile.h"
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
  const size_t cut = RegistryRoot() == Hive::LocalMachine ? 19 : 18;
  return Location.size() > cut ? Location.substr(cut) : std::string();
}

std::string IniRegEntry::RegistrySectionPath() const {
  return RegistryKeyPath() + "\\" + Section;
}

std::string IniRegEntry::RegistryLogText() const {
  return Location + "\\" + Section;
}

}  // namespace tavora
