#include "engine/Destinations.h"

#include <string_view>

#include "engine/InstallFileList.h"
#include "platform/WinPath.h"
#include "state/Routines.h"

namespace tavora {

namespace {

// The folder each of the seven tokens or macros (same index) stands for.
std::string ReservedFolder(size_t index, const std::string& install_dir) {
  const std::string windows = GetWindowsDir();
  switch (index) {
    case 0: return install_dir;
    case 1: return WindowsRoot() + "Program Files\\";
    case 2: return windows + "\\";
    case 3: return windows + "\\System\\";
    case 4: return windows + "\\System32\\";
    case 5: return windows + "\\Fonts\\";
    default: return WindowsRoot();
  }
}

void ApplyToken(const std::string& token, std::string& folder, const std::string& install_dir) {
  for (size_t i = 0; i < DirTokenNames.size(); ++i) {
    if (token == DirTokenNames[i]) {
      folder = ReservedFolder(i, install_dir);
      return;
    }
  }
  folder += token + "\\";
}

}  // namespace

ResolvedTargets ResolveTargets(const StringList& install_files, const std::string& main_dir) {
  ResolvedTargets resolved;
  resolved.InstallDir = main_dir;
  if (resolved.InstallDir.empty() || resolved.InstallDir.back() != '\\') resolved.InstallDir += '\\';
  for (const std::string& line : install_files) {
    if (line.empty()) continue;
    const InstallLine parsed = ParseInstallLine(line);
    std::string folder;
    for (const std::string& token : parsed.FolderTokens) ApplyToken(token, folder, resolved.InstallDir);
    resolved.Targets.push_back(folder + NamePart(parsed.FilePart));
  }
  return resolved;
}

std::string ExpandPathMacro(const std::string& text, const std::string& install_dir) {
  std::string rest = text;
  std::string result;
  bool matched = false;
  for (size_t i = 0; i < PathMacros.size(); ++i) {
    std::string_view macro = PathMacros[i];
    if (std::string_view(rest).starts_with(macro)) {
      rest.erase(0, macro.size());
      result = ReservedFolder(i, install_dir) + rest;
      matched = true;
    }
  }
  if (matched) return result;
  if (winpath::IsAbsolute(text) || (text.size() >= 2 && text[1] == ':')) return text;
  return winpath::WithTrailingBackslash(install_dir) + text;
}

}  // namespace tavora
