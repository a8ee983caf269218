#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tavora {

// Splits a command line as Windows programs do: blanks separate arguments, double quotes group,
// 2n backslashes before a quote give n backslashes, 2n+1 give n and a literal quote.
std::vector<std::string> SplitCommandLine(std::string_view command_line);

// The programs a command line may name, in the order Windows' CreateProcess tries them, each
// with the rest of the line (its arguments): a program in double quotes is that one; otherwise
// blanks may belong to the name, so "C:\Program Files\My App\run.exe arg" tries "C:\Program",
// then "C:\Program Files\My", then "C:\Program Files\My App\run.exe" (the first that exists
// runs), and the whole line last.
struct ProgramCandidate {
  std::string Program;
  std::string Arguments;
};
std::vector<ProgramCandidate> ProgramCandidates(std::string_view command_line);

// Starting programs, opening files through the desktop, and restarting the machine. The host
// implementation is the default; tests install a recorder with SetProcessLauncher. In a Wine
// prefix the host implementation starts a Windows program (a PE file, "MZ") through "wine"
// with WINEPREFIX set to the prefix, and a host program directly.
class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts the program named by the command line (ProgramCandidates) in the current folder and
  // waits for it to end. Returns its exit code, or -1 when it cannot be started.
  virtual int RunAndWait(const std::string& command_line, int show_command) = 0;
  // Opens file with the desktop's default handler without waiting; false when nothing could
  // be started for it.
  virtual bool OpenWithShell(const std::string& file, const std::string& parameters,
                             const std::string& folder, int show_command) = 0;
  // Asks the machine to restart; false when refused.
  virtual bool RequestRestart() = 0;
};

class HostProcessLauncher : public ProcessLauncher {
 public:
  int RunAndWait(const std::string& command_line, int show_command) override;
  bool OpenWithShell(const std::string& file, const std::string& parameters, const std::string& folder,
                     int show_command) override;
  // Runs TAVORA_REBOOT_COMMAND when it is set; refuses otherwise, so nothing ever restarts
  // the host by accident.
  bool RequestRestart() override;
};

ProcessLauncher& GetProcessLauncher();
// Replaces the launcher (nullptr restores the host one); the caller keeps ownership.
void SetProcessLauncher(ProcessLauncher* launcher);

}  // namespace tavora
