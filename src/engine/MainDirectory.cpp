/*
 * Works out the main destination folder. A plain name is joined to the Windows root, and to
 * Program Files when asked. A name in the registry form "HKEY_...,key,value,fallback" is read from
 * that registry value instead. Every refused or failed lookup leaves the fallback folder as the
 * destination, and Problem says why; Source records which of the three forms won.
 */
#include "engine/MainDirectory.h"

#include <string_view>

#include "engine/Ownership.h"
#include "platform/PlatformError.h"
#include "platform/Registry.h"
#include "state/Routines.h"

namespace tavora {

MainDirectoryResolution ResolveMainDirectory(const std::string& main_directory, bool under_program_files) {
  const std::string program_files = under_program_files ? "Program Files\\" : "";
  MainDirectoryResolution result;
  result.Folder = WindowsRoot() + program_files + main_directory;
  // Only the exact capitals mark the registry form: "hkey_..." is an ordinary folder name.
  if (!std::string_view(main_directory).starts_with("HKEY_")) return result;

  std::string rest = main_directory, root_name;
  // The three cuts split "HKEY_CURRENT_USER,Software\X,Path,Apps\X" into the root name, KeyPath
  // "Software\X" and ValueName "Path", leaving "Apps\X" in rest as the fallback.
  CutFirstToken(rest, ',', root_name);
  // Any root name other than HKEY_LOCAL_MACHINE reads from the current user's hive.
  result.Root = root_name == "HKEY_LOCAL_MACHINE" ? Hive::LocalMachine : Hive::CurrentUser;
  CutFirstToken(rest, ',', result.KeyPath);
  CutFirstToken(rest, ',', result.ValueName);
  result.FallbackFolder = WindowsRoot() + program_files + rest;
  if (!result.KeyPath.starts_with('\\')) result.KeyPath.insert(0, 1, '\\');

  // The fallback is set before the lookup, so every early return below yields it.
  result.Folder = result.FallbackFolder;
  result.Source = MainDirectorySource::Fallback;
  std::string value;
  try {
    TRegistry registry(result.Root);
    if (registry.OpenKeyReadOnly(result.KeyPath)) {
      value = registry.ReadString(result.ValueName);
      registry.CloseKey();
    }
  } catch (const PlatformError& error) {
    // Nothing of a half-read form is applied: the destination stays the fallback.
    result.Problem = "the registry lookup failed (" + DescribeError(error) + ")";
    return result;
  }
  // A missing key or value reads as empty and quietly keeps the fallback, with no Problem.
  if (value.empty()) return result;
  if (!IsFullPath(value)) {
    result.Problem = "the registry value \"" + value +
                     "\" is not a full path (a drive and the folders from its root), so it would be taken "
                     "from the current folder";
    return result;
  }
  if (OnForeignDrive(value)) {
    result.Problem = "the registry value \"" + value + "\" lies on drive " + value.substr(0, 2) +
                     ", which maps outside the Windows root";
    return result;
  }
  result.Folder = value;
  result.Source = MainDirectorySource::Registry;
  return result;
}

const char* MainDirectorySourceName(MainDirectorySource source) {
  switch (source) {
    case MainDirectorySource::Plain: return "plain";
    case MainDirectorySource::Registry: return "registry";
    case MainDirectorySource::Fallback: return "fallback";
  }
  // Reached only for a value outside the enumerators.
  return "plain";
}

}  // namespace tavora
