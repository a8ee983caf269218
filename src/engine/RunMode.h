#pragma once
#include <string>
#include <vector>

#include "engine/UninstallRegistration.h"

namespace tavora {

// The arguments joined with single blanks: the product title that names the registration.
std::string JoinArguments(const std::vector<std::string>& arguments);

// With arguments, makes the folder of the installation they name the current folder; a missing
// registration or a folder that cannot be entered leaves the current folder as it is.
void ChangeToUninstallFolder(const std::vector<std::string>& arguments);

// Uninstall mode: any argument, or an uninstall log uninstaller.cfg in start_dir (the current
// folder as the system reports it).
bool ChooseUninstallMode(const std::vector<std::string>& arguments, const std::string& start_dir);

// The application title shown for the process.
inline const char* ApplicationTitle(bool uninstall_mode) {
  return uninstall_mode ? "Tavora - Uninstaller" : "Tavora";
}

}  // namespace tavora
