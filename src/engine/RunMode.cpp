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

std::string RegisteredUninstallFolder(const std::string& title) {
  if (title.empty()) return {};
  TRegistry registry(Hive::LocalMachine);
  std::string command;
  if (registry.OpenKeyReadOnly(std::string("\\").append(UninstallKeyPath(title))))
    command = registry.ReadString("UninstallString");
  // The title after the program is data and may hold "\", "/" or ":" of its own: the folder is
  // cut from what stands before it, at the last "\" or ":" as Windows cuts ("/" is a character
  // of a title such as "AC/DC", not a separator there).
  if (command.size() > title.size() && command.ends_with(title) &&
      command[command.size() - title.size() - 1] == ' ')
    command.resize(command.size() - title.size() - 1);
  const size_t cut = command.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : command.substr(0, cut + 1);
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
