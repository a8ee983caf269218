#include "tools/DistPaths.h"

#include <unistd.h>

#include <cctype>

#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/PlatformError.h"
#include "platform/StaleFiles.h"
#include "tools/TextOutput.h"

namespace fs = std::filesystem;

namespace tavora::tools {

bool IsWindowsPathArg(const std::string& arg) {
  const bool letter = arg.size() >= 2 && std::isalpha(static_cast<unsigned char>(arg[0])) && arg[1] == ':';
  return letter && (arg.size() == 2 || arg[2] == '\\' || arg[2] == '/');
}

fs::path HostPathOfArg(const std::string& arg) {
  if (!IsWindowsPathArg(arg)) return fs::path(arg);
  // Typed in UTF-8: the Windows path is Windows-1252 (AnsiArgument).
  return Environment::Current().HostPath(AnsiArgument(arg, "the Windows path"));  // "Drive X: is not mapped"
}

std::string WinPathOfArg(const std::string& arg) {
  if (IsWindowsPathArg(arg)) return Environment::Current().FullPath(AnsiArgument(arg, "the Windows path"));
  return WinPathOfHostArg(arg);
}

std::string WinPathOfHostArg(const fs::path& host) {
  return Environment::Current().WinPathOfHost(fs::absolute(host).lexically_normal());
}

ScratchFolder::ScratchFolder() {
  // The volume reader lower-cases its temporary folder; a name without capitals keeps the
  // case-insensitive lookup from ever landing on a neighbour that differs only in case.
  fs::path base = fs::temp_directory_path();
  // A folder left by a run that was killed outright (nothing could clean up) goes now.
  RemoveStaleOwnFiles(base, "tavora-");
  for (int attempt = 0; attempt < 1000; ++attempt) {
    fs::path candidate = base / ("tavora-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      host_ = candidate;
      win_path_ = WinPathOfHostArg(host_);
      return;
    }
  }
  throw PlatformError("Cannot create a temporary folder in " + AnsiOfHostText(base.native()));
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  fs::remove_all(host_, ec);
}

}  // namespace tavora::tools
