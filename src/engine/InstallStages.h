#pragma once

namespace tavora {

class SetupSession;

// Plugs the installation run and the finish actions into a session: the run starts when the
// install page opens, with the user's choices as the shortcut page left them; the Finished
// page's status then tells whether anything was passed over. A run ended early by a failure it
// cannot pass over shows the platform's error and offers "Undo Changes" (remove what the run
// made so far, and its registration) or "Close" (leave it as it is); either way the screen
// closes. Finished1 runs the finish actions.
void AttachInstallStages(SetupSession& session);

}  // namespace tavora
