#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ScreenSettings.h"

namespace tavora {

// The choices of one installation, as a run records them and a later run replays them: an INI
// file (docs/cli.md) of the form
//   [Installation]
//   Title=Orrery Star Atlas 2.1          the title it was recorded for (a replay checks it)
//   Destination=C:\Program Files\Orrery\   the installation folder
//   FolderStartMenu=0                    "Add Folder to Start Menu"
//   FolderDesktop=0                      "Add Folder to Desktop"
//   Finish=return                        return, launch or restart
//   [Shortcuts]
//   Orrery Star Atlas|StartMenu=1        one key per row of the shortcut page: program|where
//   Orrery Star Atlas|Desktop=0
// A key that is missing leaves that choice as the configuration makes it.
struct InstallAnswers {
  std::string Title;
  std::string Destination;
  std::optional<bool> FolderStartMenu;
  std::optional<bool> FolderDesktop;
  std::optional<FinishedChoice> Finish;
  std::vector<std::pair<std::string, bool>> Rows;  // "program|where" -> ticked, in order

  // The answer for one row of the shortcut page; none when the file does not name it.
  std::optional<bool> Row(const std::string& program, const std::string& where) const;
};

// "return", "launch", "restart"; none for any other text.
std::optional<FinishedChoice> FinishedChoiceNamed(std::string_view name);
const char* FinishedChoiceName(FinishedChoice choice);

// Reads the answers in the host file; throws PlatformError naming the file and the line when it
// cannot be read, or a value is not one the key takes.
InstallAnswers ReadInstallAnswers(const std::filesystem::path& file);
// The text of answers; WriteInstallAnswers writes it to the host file (through a temporary file
// renamed over it), throwing PlatformError when it cannot.
std::string InstallAnswersText(const InstallAnswers& answers);
void WriteInstallAnswers(const std::filesystem::path& file, const InstallAnswers& answers);
// Parses the text of an answers file; throws PlatformError for a value a key does not take.
InstallAnswers ParseInstallAnswers(std::string_view text);

}  // namespace tavora
