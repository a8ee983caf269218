/*
 * Resolves the Windows path to a host path and tries making and removing a probe folder there; any
 * failure along the way answers false.
 */
#include "platform/FolderProbe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/Environment.h"
#include "platform/PlatformError.h"

namespace tavora {

bool CanCreateFolderIn(std::string_view path) {
  std::filesystem::path host;
  try {
    host = Environment::Current().HostPath(path);
  } catch (const PlatformError&) {
    return false;
  }
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Named by process id, so two processes probing one folder at once never make the same probe.
  const std::filesystem::path probe = host / (".tavora-probe-" + std::to_string(::getpid()));
  if (::mkdir(probe.c_str(), 0700) != 0) return false;
  ::rmdir(probe.c_str());
  return true;
}

}  // namespace tavora
