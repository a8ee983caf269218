#include "engine/Destinations.h"

#include <string_view>

#include "platform/WinPath.h"
#include "state/Global.h"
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

void ResolveTargets(DestinationEdit& main_dir) {
  std::string install_dir = main_dir.Text();
  if (install_dir.empty() || install_dir.back() != '\\') {
    install_dir += '\\';
    main_dir.SetText(install_dir);
  }
  Global.TargetFiles.clear();
  for (const std::string& line : Global.InstallFiles) {
    if (line.empty()) continue;
    std::string rest = line, token, folder;
    while (rest.find('\t') != std::string::npos) {
      CutFirstToken(rest, '\t', token);
      ApplyToken(token, folder, install_dir);
    }
    while (rest.find(',') != std::string::npos) {
      CutFirstToken(rest, ',', token);
      ApplyToken(token, folder, install_dir);
    }
    Global.TargetFiles.push_back(folder + NamePart(rest));
  }
}

std::string ExpandPathMacro(const std::string& text, const DestinationEdit& main_dir) {
  const std::string install_dir = main_dir.Text();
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
