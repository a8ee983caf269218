#pragma once
#include <string>

namespace tavora {

// One [Desktop] key of install.cfg: seven comma-separated fields (a missing field reads as
// empty, text after a seventh comma is dropped).
struct DesktopEntry {
  std::string ProgramName;  // caption of the shortcut rows and name of every link (plus ".lnk")
  std::string RunProgram;   // program path, normally beginning with a path macro
  std::string StartMenu;    // "X" preselects the Start Menu link
  std::string Desktop;      // "X" preselects the Desktop link
  std::string QuickLaunch;  // "X" preselects the Quick Launch link
  std::string Unused;       // read by nobody
  std::string Folder;       // program folder; a backslash nests folders

  // Only a capital X preselects.
  static bool Preselected(const std::string& field) { return field == "X"; }
};

DesktopEntry ParseDesktopEntry(std::string text);

}  // namespace tavora
