#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace tavora {

enum class Hive { LocalMachine, CurrentUser };

// The Windows environment this process sees, mapped onto a host folder (the root):
// drive C: is ROOT/drive_c, Z: is the host's "/", another letter X: is ROOT/drive_x when that
// folder (or a link to a medium) exists. The Windows folder is C:\WINDOWS. The registry hives
// are text files in ROOT/registry. The process has one Windows current directory.
//
// A root that holds Wine's system.reg is a Wine prefix and is used as Wine lays it out: C: is
// still ROOT/drive_c, the Windows folder is C:\windows, every other drive is the prefix's link
// ROOT/dosdevices/x: (Z: is usually the host's "/"; we never change those links), and the hives
// are Wine's system.reg and user.reg. Nothing is created in a prefix when it is used.
class Environment {
 public:
  // --root wins, then TAVORA_ROOT, then $XDG_DATA_HOME/tavora, then ~/.local/share/tavora.
  static std::filesystem::path DefaultRoot();
  // The root a program installed into a Windows environment belongs to: for
  // ROOT/drive_c/... the ROOT, when it is a Wine prefix or one of our own roots (it holds
  // registry/). Symbolic links are resolved first (a prefix's dosdevices/c: leads to
  // drive_c). Empty when program lies in no root.
  static std::filesystem::path RootOfProgram(const std::filesystem::path& program);

  // Makes root the process's environment, creating the root, C:, the Windows folder with its
  // Temp folder and the registry folder when missing (only looking, with create false, for
  // commands that must not leave anything behind). The current directory becomes the host's
  // current directory seen as a Windows path.
  static Environment& Use(const std::filesystem::path& root, bool create = true);
  // The environment in use; the default root on first call.
  static Environment& Current();

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path DriveFolder(char drive) const;  // empty when the drive is not mapped
  // A drive whose folder lies outside the root: Z: (the host's "/") and a drive_x that links to a
  // medium in our own root, every dosdevices drive but c: in a Wine prefix. Such a drive holds
  // the host's own files: only a destination the user chose is ever written there. An unmapped
  // drive counts as outside too.
  bool DriveMapsOutsideRoot(char drive) const;
  std::filesystem::path HiveFile(Hive hive) const;
  std::string WindowsDir() const { return wine_prefix_ ? "C:\\windows" : "C:\\WINDOWS"; }
  // A root holding a system.reg that begins with "WINE REGISTRY Version 2".
  bool IsWinePrefix() const { return wine_prefix_; }
  static bool LooksLikeWinePrefix(const std::filesystem::path& root);

  std::string CurrentDir() const { return current_dir_; }
  bool SetCurrentDir(std::string_view path);  // false when the folder does not exist
  std::string FullPath(std::string_view path) const;

  // The host path for a Windows path: full path, drive folder, then each component looked up
  // without regard to case (an exact match first); components not found keep their spelling.
  std::filesystem::path HostPath(std::string_view path) const;
  // The Windows path of a host path: under a mapped drive folder it is that drive, else Z:.
  std::string WinPathOfHost(const std::filesystem::path& host) const;

 private:
  explicit Environment(std::filesystem::path root);
  std::filesystem::path root_;
  std::string current_dir_;
  bool wine_prefix_ = false;
};

}  // namespace tavora
