#include "state/Global.h"

#include <ctime>

#include "platform/Files.h"

namespace tavora {

SetupState Global;

std::string GetWindowsDir() {
  std::string dir = GetWindowsDirectory();
  if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  return dir;
}

std::string WindowsRoot() {
  return GetWindowsDir().substr(0, 3);
}

void InitSetupState() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[16];
  std::strftime(stamp, sizeof(stamp), "%H%M%S", &tm);

  Global.SourceDir = GetCurrentDir();
  if (Global.SourceDir.empty() || Global.SourceDir.back() != '\\') Global.SourceDir += '\\';
  Global.WorkDir = GetWindowsDir() + "\\Temp\\tavora_" + stamp + "\\";
  Global.SegTempDir = Global.UninstallMode ? Global.SourceDir : GetWindowsDir() + "\\Temp\\";
  FreeSetupLists();
}

void FreeSetupLists() {
  for (StringList* list : {&Global.InstallFiles, &Global.AutoexecLines, &Global.IniRegEntries,
                           &Global.DesktopItems, &Global.TargetFiles, &Global.LaunchApps})
    list->clear();
}

}  // namespace tavora
