#pragma once
#include <string>

#include "platform/Environment.h"

namespace tavora {

// Where the destination folder of a configuration came from.
enum class MainDirectorySource {
  Plain,     // "Main Directory" as a folder name, under the Windows drive root
  Registry,  // registry form: the string value found in the registry
  Fallback,  // registry form: key missing, value missing or empty, or the lookup failed
};

// The destination folder that "Main Directory" and "Under Program Files" give, with the parts of
// the registry form for a preview.
struct MainDirectoryResolution {
  std::string Folder;  // the text for the destination edit
  MainDirectorySource Source = MainDirectorySource::Plain;
  // Registry form only ("HKEY_..., key path, value name, fallback folder").
  Hive Root = Hive::CurrentUser;
  std::string KeyPath;  // with its leading backslash
  std::string ValueName;
  std::string FallbackFolder;  // with the drive root (and "Program Files\") in front
  std::string Problem;         // why the lookup failed (a damaged hive, a value not a string)
};

// The plain form is the Windows drive root, "Program Files\" when under_program_files, then the
// value. A value beginning with "HKEY_" (capitals) is looked up in the registry instead; a value
// found there is used exactly as it stands. The registry value is applied only when the whole
// lookup succeeded: when it fails part-way (the hive cannot be read, the value is not a string)
// the fallback folder is the destination and Problem says why. A value is a folder that the
// medium names, not one the user chose: one that is not a full path (another program's
// DisplayName, a relative folder) or that lies on a drive mapping outside the root is not used
// either; the fallback is the destination and Problem says why.
MainDirectoryResolution ResolveMainDirectory(const std::string& main_directory, bool under_program_files);

const char* MainDirectorySourceName(MainDirectorySource source);

}  // namespace tavora
