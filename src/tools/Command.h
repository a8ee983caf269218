#pragma once
#include <CLI/CLI.hpp>
#include <stdexcept>
#include <string>

// Subcommands of tavora register themselves: each file defines an installer that adds its
// subcommand to the application and registers it with TAVORA_COMMAND. The installer's callbacks
// do the work; they signal a failed job by throwing (exit 1) and bad usage with UsageError (exit 2).
namespace tavora::tools {

using CommandInstaller = void (*)(CLI::App& app);
int RegisterCommand(int order, CommandInstaller installer);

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

#define TAVORA_COMMAND_CONCAT2(a, b) a##b
#define TAVORA_COMMAND_CONCAT(a, b) TAVORA_COMMAND_CONCAT2(a, b)
#define TAVORA_COMMAND(order, installer)                              \
  static const int TAVORA_COMMAND_CONCAT(tavora_command_, __LINE__) = \
      ::tavora::tools::RegisterCommand(order, installer)
