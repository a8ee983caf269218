// tavora env, tavora path: where the Windows environment lives and how paths map onto the host.
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/WinPath.h"
#include "tools/Command.h"
#include "tools/TextOutput.h"

namespace fs = std::filesystem;

namespace tavora::tools {

// Registers the env subcommand. Its callback gathers the root, the mapped drives, the Windows
// folder, the current folder and the hive files into one JSON object, then prints either that
// object or a text form of it.
void InstallEnv(CLI::App& app) {
  auto* cmd = app.add_subcommand("env",
                                 "Show the root, the drives and their host folders, the Windows folder "
                                 "and the registry hive files");
  // The flags are static because add_flag binds them by reference, and the capture-less callback
  // runs after this function has returned.
  static bool json = false;
  static bool create = false;
  cmd->add_flag("--json", json, "Print JSON");
  cmd->add_flag("--create", create, "Create the root with its Windows folder and registry when missing");
  cmd->callback([] {
    Environment& env = Environment::Current();
    nlohmann::json drives = nlohmann::json::object();
    // Only mapped drives are listed; an empty folder from DriveFolder means the letter has no host
    // folder.
    for (char d = 'A'; d <= 'Z'; ++d) {
      fs::path folder = env.DriveFolder(d);
      // The key is the letter with its colon, e.g. 'C' gives "C:".
      if (!folder.empty()) drives[std::string{d, ':'}] = HostUtf8(folder);
    }
    nlohmann::json out = {
        {"root", HostUtf8(env.Root())},
        {"wine_prefix", env.IsWinePrefix()},
        {"drives", drives},
        {"windows_folder", AnsiToUtf8(env.WindowsDir())},
        {"windows_folder_host", HostUtf8(env.HostPath(env.WindowsDir()))},
        {"current_folder", AnsiToUtf8(env.CurrentDir())},
        {"hives",
         {{"HKEY_LOCAL_MACHINE", HostUtf8(env.HiveFile(Hive::LocalMachine))},
          {"HKEY_CURRENT_USER", HostUtf8(env.HiveFile(Hive::CurrentUser))}}},
    };
    // Built in UTF-8 already: host paths as the host spells them, Windows paths converted.
    if (json) {
      // The JSON is indented by two spaces, and the text form is skipped.
      std::cout << out.dump(2) << "\n";
      return;
    }
    std::cout << "root:            " << HostUtf8(env.Root()) << (env.IsWinePrefix() ? " (Wine prefix)" : "")
              << "\n";
    // A JSON object keeps its keys sorted, so the drives print from A to Z.
    for (auto& [drive, folder] : drives.items())
      std::cout << "drive " << drive << "        " << folder.get<std::string>() << "\n";
    // The host side is read back from the JSON built above rather than mapped again.
    std::cout << "Windows folder:  " << env.WindowsDir() << " -> "
              << out["windows_folder_host"].get<std::string>() << "\n";
    std::cout << "current folder:  " << TerminalText(env.CurrentDir()) << "\n";
    std::cout << "HKEY_LOCAL_MACHINE: " << HostUtf8(env.HiveFile(Hive::LocalMachine)) << "\n";
    std::cout << "HKEY_CURRENT_USER:  " << HostUtf8(env.HiveFile(Hive::CurrentUser)) << "\n";
  });
}

// Registers the path subcommand. Each typed path is converted to Windows-1252 and made full
// against the current folder. It is then reported with its host path and whether it is a folder, a
// file, missing or on an unmapped drive.
void InstallPath(CLI::App& app) {
  auto* cmd =
      app.add_subcommand("path", "Show the host path each Windows path resolves to and whether it exists");
  static std::vector<std::string> paths;
  static bool json = false;
  cmd->add_option("WINPATH", paths, "Windows paths (relative ones start at the current folder)")->required();
  cmd->add_flag("--json", json, "Print JSON");
  cmd->callback([] {
    Environment& env = Environment::Current();
    nlohmann::json list = nlohmann::json::array();
    int unmapped = 0;
    for (const std::string& typed : paths) {
      const std::string p = AnsiArgument(typed, "WINPATH");
      std::string full = env.FullPath(p);
      // The drive letter is case-folded before the lookup, so "c:\x" and "C:\x" look up the same
      // drive.
      const char drive = winpath::FoldCase(winpath::Parse(full).drive);
      if (env.DriveFolder(drive).empty()) {
        // Go on with the others; say which folder would map the drive.
        ++unmapped;
        // The hint names the folder under the root that would map the drive: "drive_" followed by
        // the folded letter.
        const fs::path folder = env.Root() / (std::string("drive_") + drive);
        // The first two characters of the full path are the drive and its colon.
        const std::string hint = "drive " + full.substr(0, 2) + " is not mapped: create " +
                                 HostShown(folder) + " or make it a link to the medium";
        list.push_back(
            {{"path", p}, {"full_path", full}, {"host", nullptr}, {"exists", "unmapped"}, {"hint", hint}});
        if (!json) std::cout << TerminalText(full) << " -> (" << TerminalText(hint) << ")\n";
        continue;
      }
      fs::path host = env.HostPath(full);
      // The folder test comes before the file test, so a directory is reported as "folder".
      std::string kind = DirectoryExists(full) ? "folder" : FileExists(full) ? "file" : "missing";
      list.push_back({{"path", p}, {"full_path", full}, {"host", HostShown(host)}, {"exists", kind}});
      if (!json) std::cout << TerminalText(full) << " -> " << HostUtf8(host) << " (" << kind << ")\n";
    }
    if (json) PrintJson(list);
    // Every path is reported first; exit status 1 then tells that at least one drive was unmapped.
    if (unmapped > 0) throw ExitRequest{1, ""};
  });
}

}  // namespace tavora::tools
