#pragma once

namespace tavora {

// How a run of setup ends: its exit status (docs/wizard.md). The numbers are those of
// tavora install and uninstall where the meaning is the same; 2 is the user's own choice not to go
// on, as tavora install's 2 is a licence not accepted.
enum class SetupExit : int {
  Done = 0,       // installed (Finished), or uninstalled, with nothing passed over
  Failed = 1,     // the expansion, the run or its start failed or was refused; an undone run;
                  // uninstall mode without an installation to remove
  Cancelled = 2,  // Cancel, Decline, the window closed, the uninstaller left without uninstalling
  Problems = 3,   // done, with something passed over: files, links, a launched program, a restart
};

}  // namespace tavora
