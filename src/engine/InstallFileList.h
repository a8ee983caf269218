#pragma once
#include <optional>
#include <string>

#include "state/FolderTokens.h"

namespace tavora {

// One finstall.cfg line taken apart: the folder tokens, those ended by a tab first and then those
// ended by a comma ("Installation Directory<TAB>Data,Images,logo.gif"), and what follows the last
// of them, the file part (only its name part names the file). The one parser of this grammar:
// the destinations, the packer and the configuration preview all cut lines with it.
struct InstallLine {
  StringList FolderTokens;
  std::string FilePart;
};
InstallLine ParseInstallLine(std::string line);

// The lines of a finstall.cfg (Windows path), in file order with empty lines kept. Lines end at
// CR LF, LF or CR; a line end after the last line adds no empty line. nullopt when the file is
// missing or cannot be read.
std::optional<StringList> ReadInstallFileList(const std::string& path);

// The same split of a text already in memory.
StringList SplitTextLines(const std::string& text);

// The text of a file the packager wrote (install.cfg, finstall.cfg, license.txt; a Windows path)
// as ANSI: UTF-8 (after a byte-order mark, or valid UTF-8 holding bytes above 127) is converted,
// anything else is Windows-1252 already (AnsiOfPackageText). nullopt when the file is missing
// or cannot be read. Setup, `tavora config`, `license` and `pack` read these files only so.
std::optional<std::string> ReadPackageText(const std::string& path);

}  // namespace tavora
