#pragma once
#include <string>

#include "engine/LoggedRemoval.h"

namespace tavora {

struct InstallOutcome;

// Undoes an installation run that stopped early: removes what its uninstall log lists, as the
// uninstaller would but without a question (the run made all of it), together with the run's
// own files (the log, the manifest, install.log), and the uninstall registration when it is
// this run's (its "UninstallString" names this installation folder). Files the user had put
// into the folders the run used are moved aside, not deleted (LoggedRemoval.h).
RemovalReport UndoInstallation(const InstallOutcome& outcome, const std::string& title);

}  // namespace tavora
