#include "engine/InstallUndo.h"

#include <algorithm>

#include "engine/InstallRun.h"
#include "engine/Ownership.h"
#include "engine/UninstallLog.h"
#include "engine/UninstallRegistration.h"
#include "platform/Files.h"
#include "platform/HiveStore.h"
#include "platform/PlatformError.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"

namespace tavora {

RemovalReport UndoInstallation(const InstallOutcome& outcome, const std::string& title) {
  // A run refused before it began made nothing, and a log found in such a folder (or in the
  // current folder, for no folder at all) is not its own.
  if (!RefusedInstallFolder(outcome.InstallDir).empty()) return {};
  const std::string log_file = outcome.InstallDir + kUninstallLogName;
  RemovalOptions options = OptionsForLog(log_file, title);
  options.NoQuestions = true;
  RegistryBatch registry_batch;
  ProfileBatch profile_batch;
  LoggedRemoval removal(options);
  try {
    removal.RemoveItems(ReadUninstallLog(log_file));
  } catch (const PlatformError& e) {
    // An unreadable log leaves nothing to undo by; the folders and the registration below go.
    removal.Report().Problems.push_back("the uninstall log " + log_file + " could not be read: " + e.what());
  }
  // Another installation of the same title may own the key; only this run's goes.
  try {
    TRegistry reg(Hive::LocalMachine);
    if (reg.OpenKeyReadOnly(std::string("\\").append(UninstallKeyPath(title))) &&
        reg.ReadString("UninstallString") == outcome.InstallDir + "setup.exe " + title &&
        !DeleteUninstallRegistration(title))
      removal.Report().Problems.push_back("the uninstall registration " + UninstallKeyPath(title) +
                                          " could not be deleted");
  } catch (const PlatformError& e) {
    removal.Report().Problems.push_back(std::string("the registry could not be read: ") + e.what());
  }
  try {
    profile_batch.Commit();
    registry_batch.Commit();
  } catch (const PlatformError& e) {
    removal.Report().Problems.push_back(std::string("registry or INI changes not saved: ") + e.what());
  }
  removal.Finish();
  // Folders the run made that the log does not name and the manifest could not record (a run
  // that stopped before its manifest could be written): emptied by now, they go too, deepest
  // first, and only those this run made.
  StringList created = outcome.CreatedFolders;
  std::stable_sort(created.begin(), created.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& folder : created)
    if (!IsSystemOwnedFolder(folder) && !ReachedThroughLink(folder)) RemoveDir(folder);
  return std::move(removal.Report());
}

}  // namespace tavora
