/*
 * Holds the process-wide SetupState and the routines that prepare a record; the forms without an
 * argument act on Global. InitSetupState derives SourceDir from the current folder, WorkDir from
 * the Windows folder and the time of day, and SegTempDir by mode, then empties the lists through
 * FreeSetupLists.
 */
#include "state/Global.h"

#include <ctime>

#include "platform/Files.h"

namespace tavora {

SetupState Global;

void InitSetupState() {
  InitSetupState(Global);
}

void FreeSetupLists() {
  FreeSetupLists(Global);
}

void InitSetupState(SetupState& state) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[16];
  std::strftime(stamp, sizeof(stamp), "%H%M%S", &tm);

  state.SourceDir = GetCurrentDir();
  // An empty current folder still gets the backslash, so SourceDir is never empty.
  if (state.SourceDir.empty() || state.SourceDir.back() != '\\') state.SourceDir += '\\';
  state.WorkDir = GetWindowsDir() + "\\Temp\\tavora_" + stamp + "\\";
  // In a removal the segments are looked for beside the uninstaller, not in the Windows Temp
  // folder.
  state.SegTempDir = state.UninstallMode ? state.SourceDir : GetWindowsDir() + "\\Temp\\";
  FreeSetupLists(state);
}

void FreeSetupLists(SetupState& state) {
  for (StringList* list : {&state.InstallFiles, &state.AutoexecLines, &state.IniRegEntries,
                           &state.DesktopItems, &state.TargetFiles, &state.LaunchApps})
    list->clear();
}

}  // namespace tavora
