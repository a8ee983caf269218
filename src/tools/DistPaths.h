#pragma once
#include <filesystem>
#include <string>

// Shared by the volume-set commands: host folders seen as Windows paths, and a private
// temporary folder that is removed with its contents when the command ends.
namespace tavora::tools {

// The Windows path of a host path given on the command line (relative to the host's current folder).
std::string WinPathOfHostArg(const std::filesystem::path& host);

class ScratchFolder {
 public:
  ScratchFolder();  // a new folder under the host's temporary folder, named in lower case
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Host() const { return host_; }
  const std::string& WinPath() const { return win_path_; }

 private:
  std::filesystem::path host_;
  std::string win_path_;
};

}  // namespace tavora::tools
