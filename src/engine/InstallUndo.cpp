#include "engine/InstallUndo.h"

#include <algorithm>

#include "engine/InstallRun.h"
#include "engine/Ownership.h"
#include "engine/UninstallLog.h"
#include "engine/UninstallRegistration.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/Registry.h"

namespace tavora {

RemovalReport UndoInstallation(const InstallOutcome& outcome, const std::string& title) {
  RemovalReport report;
  // A run refused before it began made nothing, and a log found in such a folder (or in the
  // current folder, for no folder at all) is not its own.
  if (!RefusedInstallFolder(outcome.InstallDir).empty()) return report;
  const std::string log_file = outcome.InstallDir + kUninstallLogName;
  try {
    RemovalOptions options = OptionsForLog(log_file, title);
    options.NoQuestions = true;
    options.OwnFiles.push_back(outcome.InstallDir + kInstallJournalName);
    report = RemoveLoggedItems(ReadUninstallLog(log_file), options);
  } catch (const PlatformError&) {
    // An unreadable log leaves nothing to undo by; the registration below still goes.
  }
  // Folders the run made above the ones it logged (C:\Apps\ for C:\Apps\Tool\): the
  // uninstaller never sees them; emptied by the removal, they go too, deepest first.
  StringList created = outcome.CreatedFolders;
  // A folder's path is longer than its parent's: longest first is deepest first.
  std::stable_sort(created.begin(), created.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& folder : created) RemoveDir(folder);
  // Another installation of the same title may own the key; only this run's goes.
  TRegistry reg(Hive::LocalMachine);
  if (reg.OpenKeyReadOnly(std::string("\\").append(UninstallKeyPath(title))) &&
      reg.ReadString("UninstallString") == outcome.InstallDir + "setup.exe " + title)
    DeleteUninstallRegistration(title);
  return report;
}

}  // namespace tavora
