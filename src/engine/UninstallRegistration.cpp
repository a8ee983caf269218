#include "engine/UninstallRegistration.h"

#include "engine/InstallPageView.h"
#include "engine/RunMode.h"
#include "platform/PlatformError.h"
#include "platform/Registry.h"

namespace tavora {

std::string UninstallKeyPath(const std::string& title) {
  return kUninstallKeyPrefix + title;
}

bool RegisterUninstaller(const std::string& install_dir, const std::string& title, InstallPageView& view,
                         std::string* why) {
  view.SetLabel2Caption("Creating Uninstaller");
  view.ProcessMessages();
  if (SplitKeyPath(title).empty()) return true;
  TRegistry reg(Hive::LocalMachine);
  const std::string key = std::string("\\").append(UninstallKeyPath(title));
  try {
    if (!reg.OpenKey(key, true)) {
      if (why) *why = "Cannot create the key HKEY_LOCAL_MACHINE" + key;
      return false;
    }
  } catch (const PlatformError& e) {
    // No rights on the key, or a damaged hive: the files are in place, the caller says the rest.
    if (why) *why = e.what();
    return false;
  }
  reg.WriteString("DisplayName", title);
  reg.WriteString("UninstallString", install_dir + "setup.exe " + title);
  reg.CloseKey();
  return true;
}

bool DeleteUninstallRegistration(const std::string& title, std::string* why) {
  if (SplitKeyPath(title).empty()) return true;
  try {
    TRegistry(Hive::LocalMachine).DeleteKey(std::string("\\").append(UninstallKeyPath(title)));
  } catch (const PlatformError& e) {
    if (why) *why = e.what();
    return false;
  }
  return true;
}

}  // namespace tavora
