/*
 * Checks a destination folder from the cheapest tests to the costliest: the refusal rules first,
 * then the path text alone, then the host's drives and folders. It returns the first problem found
 * as a sentence for the user. Only the deepest folder that already exists is probed for writing.
 */
#include "engine/DestinationCheck.h"

#include "engine/Ownership.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/FolderProbe.h"
#include "platform/PlatformError.h"
#include "platform/WinPath.h"

namespace tavora {

std::string DestinationProblem(std::string_view folder) {
  std::string refusal = RefusedInstallFolder(folder);
  if (!refusal.empty()) return refusal;
  const Environment& env = Environment::Current();
  winpath::Parsed parsed;
  std::string full;
  // FullPath and Parse may throw on a malformed path; the message then carries the platform's
  // reason.
  try {
    full = env.FullPath(folder);
    parsed = winpath::Parse(full);
  } catch (const PlatformError& error) {
    return std::string(folder) + " is no usable path (" + error.what() + ")";
  }
  for (const std::string& part : parsed.parts)
    if (!winpath::IsValidName(part))
      return "\"" + part +
             "\" is a name Windows does not accept for a folder (no < > : \" / \\ | ? * or control "
             "characters, no dot or blank at its end, no device name such as CON or NUL)";
  if (full.size() > kMaxFolderPath)
    return full + " is too long: " + std::to_string(full.size()) + " characters, where Windows takes " +
           std::to_string(kMaxFolderPath) + " at most for a folder";
  if (env.DriveFolder(parsed.drive).empty()) return std::string("drive ") + parsed.drive + ": does not exist";

  // Down from the drive root while the folders exist; the first part that is missing will be
  // created in the last one that does, so that one must take a new folder.
  winpath::Parsed prefix{parsed.drive, {}};
  // existing starts at the drive root, so a path with no parts is probed at the root itself.
  std::string existing = winpath::Join(prefix);
  // For C:\A\B where only C:\A exists, the loop stops at C:\A\B and C:\A is probed.
  for (const std::string& part : parsed.parts) {
    prefix.parts.push_back(part);
    const std::string path = winpath::Join(prefix);
    if (FileExists(path))
      return path + (prefix.parts.size() == parsed.parts.size()
                         ? " is a file, not a folder"
                         : " is a file, so no folder can be made in it");
    if (!DirectoryExists(path)) break;
    existing = path;
  }
  // When every part exists, existing equals full, so the message is about writing into the folder
  // itself.
  if (!CanCreateFolderIn(existing))
    return existing == full ? full + " cannot be written" : "no folder can be created in " + existing;
  return {};
}

}  // namespace tavora
