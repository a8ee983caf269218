#pragma once
#include <CLI/CLI.hpp>
#include <stdexcept>
#include <string>

// Each command file defines an installer that adds its subcommand(s) to the application; the
// command table in main.cpp lists them in the order --help shows them. The installer's callbacks
// do the work; they signal a failed job by throwing (exit 1) and bad usage with UsageError (exit 2).
namespace tavora::tools {

using CommandInstaller = void (*)(CLI::App& app);

void InstallEnv(CLI::App& app);
void InstallPath(CLI::App& app);
void InstallIni(CLI::App& app);
void InstallReg(CLI::App& app);
void InstallCodec(CLI::App& app);
void InstallArchive(CLI::App& app);
void InstallPack(CLI::App& app);
void InstallVolumeCommands(CLI::App& app);  // list, test, extract
void InstallLnk(CLI::App& app);
void InstallConfig(CLI::App& app);
void InstallInstall(CLI::App& app);
void InstallLicense(CLI::App& app);
void InstallUninstall(CLI::App& app);
void InstallInstalled(CLI::App& app);
void InstallVerify(CLI::App& app);

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Ends the program with this exit code once the message (if any) is printed to stderr.
struct ExitRequest {
  int code;
  std::string message;
};

// Prints to stdout; JSON output goes through nlohmann::json in each command.
bool StdoutIsTerminal();
bool StdinIsTerminal();

}  // namespace tavora::tools
