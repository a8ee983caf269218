#pragma once
#include <string>

#include "state/Global.h"

namespace tavora {

class FinishedPageView;
class TWinReboot;

// Behind the button "&Finished": runs each program of [Launch Applications] from work_dir and
// waits for it ("Launching External Applications"), empties and removes work_dir ("Removing Up
// Tempoary Files"), then opens the program named by LaunchIt, asks reboot for a restart
// (EWX_REBOOT, not forced) or does nothing, as the user chose; "Install Completed"; closes the
// screen. Every failure is passed over: the screen always closes.
void Finished1Click(const StringList& launch_apps, const std::string& work_dir, FinishedPageView& view,
                    TWinReboot& reboot);

}  // namespace tavora
