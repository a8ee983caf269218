#include "engine/IniRegEntries.h"

#include "engine/IniRegEntry.h"
#include "engine/InstallPageView.h"
#include "engine/UninstallLog.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/WinPath.h"

namespace tavora {

namespace {

void WriteRegistryEntry(const IniRegEntry& entry) {
  Hive root = entry.RegistryRoot();
  std::string key = entry.RegistrySectionPath();
  try {
    TRegistry reg(root);
    reg.OpenKey("\\" + key, true);
    reg.WriteString(entry.Ident, entry.Value);
  } catch (const PlatformError& e) {
    // The platform's text names the value or the hive file; the user needs the key too.
    std::string full = HiveName(root);
    for (const std::string& name : SplitKeyPath(key)) full += "\\" + name;
    throw PlatformError(full + ": " + e.what());
  }
}

}  // namespace

void ResetIniRegTargets(const StringList& entries, InstallPageView& view) {
  for (const std::string& text : entries) {
    view.ProcessMessages();
    IniRegEntry entry = ParseIniRegEntry(text);
    if (!entry.IsIni()) continue;
    try {
      DeleteFile(entry.IniFilePath());
    } catch (const PlatformError&) {
      // A name the platform cannot even map is a file that is not there to delete.
    }
  }
}

void ApplyIniRegEntries(const StringList& entries, UninstallLog& log, InstallPageView& view) {
  view.SetLabel2Caption("Creating Registry Entries");
  view.ProcessMessages();
  for (const std::string& text : entries) {
    view.ProcessMessages();
    IniRegEntry entry = ParseIniRegEntry(text);
    view.StepProgressBar1();
    view.ProcessMessages();
    if (entry.IsIni()) {
      log.Log("Files", entry.IniFilePath());
      WriteProfileString(entry.Location, entry.Section, entry.Ident, entry.Value);
    } else {
      log.Log("Registry", entry.RegistryLogText());
      WriteRegistryEntry(entry);
    }
  }
}

bool DeleteRegistrySection(std::string text, std::string* why) {
  auto before_backslash = [](const std::string& t) {
    size_t at = t.find('\\');
    return at == std::string::npos ? std::string() : t.substr(0, at);
  };
  std::string head = before_backslash(text);
  Hive root = Hive::CurrentUser;
  std::string upper_head = winpath::ToUpper(head);
  if (upper_head.rfind("HKEY_", 0) == 0) {
    if (upper_head.find("HKEY_LOCAL_MACHINE") != std::string::npos) root = Hive::LocalMachine;
    text.erase(0, head.size() + 1);
    head = before_backslash(text);
  }
  size_t at = text.find('\\');
  std::string rest = at == std::string::npos ? text : text.substr(at + 1);
  if (rest.empty()) return true;
  try {
    TRegistry reg(root);
    reg.DeleteKey("\\" + head + "\\" + rest);
  } catch (const PlatformError& e) {
    if (why) *why = e.what();
    return false;
  }
  return true;
}

}  // namespace tavora
