#include "engine/RunMode.h"

#include "engine/UninstallRegistration.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/WinPath.h"

namespace tavora {

std::string JoinArguments(const std::vector<std::string>& arguments) {
  std::string joined;
  for (const std::string& argument : arguments) {
    if (&argument != &arguments.front()) joined += ' ';
    joined += argument;
  }
  return joined;
}

void ChangeToUninstallFolder(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return;
  // Whatever goes wrong here (no registration, a damaged hive, a folder that is gone) leaves
  // the process where it started; the uninstaller then works from there.
  try {
    const std::string folder = RegisteredUninstallFolder(JoinArguments(arguments));
    if (!folder.empty()) SetCurrentDir(folder);
  } catch (const std::exception&) {
  }
}

bool ChooseUninstallMode(const std::vector<std::string>& arguments, const std::string& start_dir) {
  return !arguments.empty() || FileExists(start_dir + "\\uninstaller.cfg");
}

}  // namespace tavora
