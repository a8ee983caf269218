#include "platform/WinReboot.h"

#include <cstdlib>

#include "platform/Process.h"

namespace tavora {

bool TWinReboot::SetPrivilegeState(const std::string&, bool) {
  return false;
}

bool TWinReboot::ExitWindowsWithFlags(unsigned flags) {
  SetPrivilegeState("SeShutdownPrivilege", true);
  // The command may want to tell a restart from a shutdown.
  ::setenv("TAVORA_EXIT_FLAGS", std::to_string(flags).c_str(), 1);
  const bool accepted = GetProcessLauncher().RequestRestart();
  SetPrivilegeState("SeShutdownPrivilege", false);
  return accepted;
}

}  // namespace tavora
