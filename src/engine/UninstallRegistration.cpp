#include "engine/UninstallRegistration.h"

#include "engine/InstallPageView.h"
#include "engine/RunMode.h"
#include "platform/PlatformError.h"
#include "platform/Registry.h"

namespace tavora {

std::string UninstallKeyPath(const std::string& title) {
  return kUninstallKeyPrefix + title;
}

void RegisterUninstaller(const std::string& install_dir, const std::string& title, InstallPageView& view) {
  view.SetLabel2Caption("Creating Uninstaller");
  view.ProcessMessages();
  if (SplitKeyPath(title).empty()) return;
  TRegistry reg(Hive::LocalMachine);
  try {
    if (!reg.OpenKey(std::string("\\").append(UninstallKeyPath(title)), true)) return;
  } catch (const PlatformError&) {
    return;  // no rights on the key, or a damaged hive: the installation works without it
  }
  reg.WriteString("DisplayName", title);
  reg.WriteString("UninstallString", install_dir + "setup.exe " + title);
  reg.CloseKey();
}

bool DeleteUninstallRegistration(const std::string& title) {
  if (SplitKeyPath(title).empty()) return true;
  const std::string key = std::string("\\").append(UninstallKeyPath(title));
  try {
    TRegistry reg(Hive::LocalMachine);
    reg.DeleteKey(key);
    return !reg.KeyExists(key);
  } catch (const PlatformError&) {
    return false;  // a damaged or unwritable hive: the registration stays
  }
}

}  // namespace tavora
