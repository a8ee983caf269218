#pragma once
#include <string>

namespace tavora {

// Exit flags of ExitWindowsEx.
inline constexpr unsigned kEwxLogoff = 0;
inline constexpr unsigned kEwxShutdown = 1;
inline constexpr unsigned kEwxReboot = 2;
inline constexpr unsigned kEwxForce = 4;

// The restart component of the wizard screen. The host has no process tokens, so the privilege
// step fails quietly, and the exit request goes to the process launcher, which runs the command
// named by TAVORA_REBOOT_COMMAND and otherwise refuses: nothing here restarts the machine.
class TWinReboot {
 public:
  // True when the privilege's state was changed; never on this host (no process tokens).
  bool SetPrivilegeState(const std::string& name, bool enable);
  // Asks for the exit (flags as ExitWindowsEx takes them, handed to the command in
  // TAVORA_EXIT_FLAGS); true when it was accepted.
  bool ExitWindowsWithFlags(unsigned flags);
};

}  // namespace tavora
