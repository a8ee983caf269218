#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/Prompts.h"

namespace CLI {
class App;
}

// Shared by tavora install, uninstall, installed and license: the exit codes of unattended
// runs, the medium argument, and the options every one of them takes.
namespace tavora::tools {

// The exit codes of install and uninstall (documented in --help and docs/cli.md).
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;  // also: a licence not accepted
inline constexpr int kExitProblems = 3;

inline constexpr const char* kInstallExitCodesHelp =
    "Exit codes: 0 done; 1 failed or refused (a failed installation is undone unless "
    "--keep-partial); 2 usage error or licence not accepted; 3 done with problems (listed).";
inline constexpr const char* kUninstallExitCodesHelp =
    "Exit codes: 0 done; 1 failed or refused (an unknown title; nothing was removed); 2 usage "
    "error; 3 done with problems (listed: files skipped or kept, what could not be removed).";

// Whether dists (host paths, or Windows paths in the current environment) name a medium: a
// volume among them (a folder, a segment file, a floppy, ISO or zip image) holds the first
// segment. Empty when they do, or when an image cannot be read (the command names what is wrong
// with it); else the one message every command gives, "Not a distribution medium: PATH (no
// disk.001 or image there)".
std::string NotAMedium(const std::vector<std::string>& dists);

// --registry-view 32|64 (0: leave the default).
void ApplyRegistryView(int bits);

// The folder of the installation registered as title (RegisteredUninstallFolder). Without an
// explicit view (registry_view 0) an installation made with --registry-view 64 is found in the
// other view of a 64-bit prefix, which then stays selected. Empty when none is registered.
std::string RegisteredFolderInAnyView(const std::string& title, int registry_view);

// --yes-all / --no-all as the answer to every Yes/No/All question; none when neither is given.
std::optional<PromptAnswer> FlagAnswer(bool yes_all, bool no_all);

// Prints the result object (with --json) and ends with code: message goes to standard error
// (through ExitRequest) when the code is not 0.
[[noreturn]] void EndRun(bool json, nlohmann::json result, int code, const std::string& message);

// The options install and uninstall both take. Each command words the help of --yes-all,
// --no-all and --batch for what they mean there, and places them among its own options.
struct UnattendedOptions {
  bool yes_all = false;
  bool no_all = false;
  bool batch = false;
  bool quiet = false;
  bool json = false;
  int registry_view = 0;
};

// --quiet and --json.
void AddOutputOptions(CLI::App& cmd, UnattendedOptions& o);
// --registry-view 32|64.
void AddRegistryViewOption(CLI::App& cmd, UnattendedOptions& o);

// The start of every unattended run: the registry view applied, and the answer to every
// Yes/No/All question (FlagAnswer).
std::optional<PromptAnswer> StartUnattended(const UnattendedOptions& o);

// Runs the body of install, uninstall or installed so that every ending prints exactly one
// result (with --json) and maps to its exit code: what body ends with EndRun stands; a
// UsageError ends with kExitUsage, anything else it throws (an interruption, a platform error
// from a damaged hive or a failed undo) with kExitFailed and "error" in result. When a hive of
// the root cannot be read, "hive" names its file and the message says what to do.
void RunUnattended(bool json, nlohmann::json& result, const std::function<void()>& body);

// The file of a hive of the current root that cannot be read, in result["hive"], with the
// message that names it and says what to do; false when both hives read.
bool NoteDamagedHive(nlohmann::json& result, std::string& message);

// Ends with kExitProblems, the problems listed one a line under "N problems:".
[[noreturn]] void EndWithProblems(bool json, nlohmann::json result, const std::vector<std::string>& problems);

}  // namespace tavora::tools
