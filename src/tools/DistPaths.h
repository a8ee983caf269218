#pragma once
#include <filesystem>
#include <string>

// The one path rule of the commands, and a private temporary folder that is removed with its
// contents when the command ends.
//
// A path on the command line is a Windows path when it starts with a drive ("A:\", "Z:\media\cd",
// "C:"), and is then looked up in the environment; anything else is a host path, relative to the
// host's current folder ("/tmp/x.reg", "build/dist").
namespace tavora::tools {

bool IsWindowsPathArg(const std::string& arg);
// The host path of a command-line path (a Windows path mapped through its drive).
std::filesystem::path HostPathOfArg(const std::string& arg);
// The Windows path of a command-line path (a host path seen through the drive that holds it).
std::string WinPathOfArg(const std::string& arg);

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
