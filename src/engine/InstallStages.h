#pragma once
#include <functional>

namespace tavora {

class SetupSession;
struct InstallInputs;
struct InstallOutcome;

// What the installation run is given in a session: the state the medium's configuration left,
// Main_Dir, the caption of TextInfo1 and the choices as the shortcut page shows them.
InstallInputs InstallInputsOf(const SetupSession& session);

// Plugs the installation run and the finish actions into a session: the run starts when the
// install page opens, with the user's choices as the shortcut page left them; the Finished
// page's status then tells whether anything was passed over. A run ended early by a failure it
// cannot pass over shows the platform's error and offers "Undo Changes" (remove what the run
// made so far, and its registration) or "Close" (leave it as it is); either way the screen
// closes. Finished1 runs the finish actions. observe, when given, receives the run's outcome
// before anything is undone (tavora reports what was installed and passed over from it).
void AttachInstallStages(SetupSession& session, std::function<void(const InstallOutcome&)> observe = {});

}  // namespace tavora
