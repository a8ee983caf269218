#pragma once
#include <string>
#include <vector>

namespace tavora {

// One way in which an installation differs from what its run recorded.
struct InstallDifference {
  std::string State;   // "missing" or "changed"
  std::string Item;    // "file", "folder", "link", "ini", "registry", "registration", "log", "manifest"
  std::string Path;    // the file, link, folder, "FILE [SECTION] KEY" or "KEY\NAME"
  std::string Detail;  // what differs, for a person ("size 120, recorded 96")

  bool operator==(const InstallDifference&) const = default;
};

// What the check of one registered installation found.
struct InstallCheck {
  std::string Title;
  std::string Folder;  // the registered installation folder, ending in a backslash
  // Each thing the installation owns that is missing or no longer as the run left it.
  std::vector<InstallDifference> Differences;
  // Files in the installation folder that the installation did not write (the user's own, or
  // made by the program since): never a difference, listed apart.
  std::vector<std::string> OtherFiles;
  // How many items were checked (files, folders, links, INI keys, registry values, the log,
  // the manifest and the registration).
  size_t Checked = 0;

  bool Intact() const { return Differences.empty(); }
};

// Checks what the installation registered as title owns, from its manifest: each file (present,
// size, SHA-256), folder (present), link (present, and pointing at the program it was made for),
// INI key and registry value (present, and holding the value written), its log and its
// registration (the uninstaller it names is there). Changes nothing. Throws PlatformError
// "TITLE is not installed" when no registration names title.
InstallCheck CheckInstallation(const std::string& title);

}  // namespace tavora
