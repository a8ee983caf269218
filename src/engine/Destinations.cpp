#include "engine/Destinations.h"

#include <string_view>

#include "engine/InstallFileList.h"
#include "engine/Ownership.h"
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
  // Windows takes both separators; one spelling keeps the targets, the log and the folders the
  // run makes comparable.
  for (char c : token) folder += winpath::IsSeparator(c) ? '\\' : c;
  folder += '\\';
}

std::string ReservedTokenList() {
  std::string list;
  for (const char* name : DirTokenNames) list += (list.empty() ? "\"" : ", \"") + std::string(name) + "\"";
  return list;
}

// Why the installation may not write target (in folder), or "" when it may.
std::string TargetRefusal(const std::string& folder, const std::string& target,
                          const std::string& install_dir) {
  if (!IsFullPath(folder))
    return "the folder tokens name none of the reserved folders (" + ReservedTokenList() +
           ", spelt exactly), so " + target + " would be taken from the current folder";
  // Inside the installation folder first: that test is on the text alone, and a drive's mapping
  // is looked up on the host for each target otherwise.
  if (!IsInsideFolder(target, install_dir) && OnForeignDrive(target))
    return target + " lies on drive " + target.substr(0, 2) +
           ", which maps outside the Windows root, and not in the installation folder";
  return {};
}

}  // namespace

ResolvedTargets ResolveTargets(const StringList& install_files, const std::string& main_dir) {
  ResolvedTargets resolved;
  resolved.InstallDir = main_dir;
  if (resolved.InstallDir.empty() || resolved.InstallDir.back() != '\\') resolved.InstallDir += '\\';
  resolved.Targets.reserve(install_files.size());
  for (size_t n = 0; n < install_files.size(); ++n) {
    const std::string& line = install_files[n];
    if (line.empty()) continue;
    const InstallLine parsed = ParseInstallLine(line);
    const std::string name = NamePart(parsed.FilePart);
    if (parsed.FolderTokens.empty()) {
      resolved.Targets.push_back(name);
      continue;
    }
    std::string folder;
    for (const std::string& token : parsed.FolderTokens) ApplyToken(token, folder, resolved.InstallDir);
    std::string reason = TargetRefusal(folder, folder + name, resolved.InstallDir);
    if (reason.empty())
      resolved.Targets.push_back(folder + name);
    else
      resolved.Refused.push_back({n, folder + name, std::move(reason)});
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
      // A folder typed without its trailing backslash still ends where the macro's did.
      const std::string folder = ReservedFolder(i, install_dir);
      result = (i == 0 && !folder.empty() ? winpath::WithTrailingBackslash(folder) : folder) + rest;
      matched = true;
    }
  }
  if (matched) return result;
  if (winpath::IsAbsolute(text) || (text.size() >= 2 && text[1] == ':')) return text;
  return winpath::WithTrailingBackslash(install_dir) + text;
}

}  // namespace tavora
