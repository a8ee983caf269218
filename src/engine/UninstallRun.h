#pragma once
#include <ostream>
#include <string>

#include "engine/LoggedRemoval.h"

namespace tavora {

class Prompts;
class SetupSession;
class UninstallerPageView;

// The click handler of Remove on the page "Uninstaller": removes the installation in uninstall_dir
// (ending in a backslash, or empty for the current folder) that is registered as uninstall_title,
// from its log uninstaller.cfg, and closes the screen.
//
// The four steps run with their captions, lamps and status texts (LoggedRemoval.h), asking before files in
// the Windows folder; a missing or empty log reads "Unable to Find uninstall.cfg!!" and removes
// nothing. Either way Remove becomes "Close", the registration is deleted (one that cannot be is
// listed in NotRemoved with the reason) and the screen closes.
// What stays behind (LeftBehind) is written to errors and to C:\WINDOWS\Temp\uninstall.log and
// shown in one message before the screen closes; the page then says so instead of claiming that
// everything was removed.
RemovalReport UninstallFromLog(const std::string& uninstall_dir, const std::string& uninstall_title,
                               UninstallerPageView& view, Prompts& prompts, std::ostream& errors);

// The session's uninstall stage (SetupSession::UninstallRun): UninstallFromLog on the session's
// installation, page and questions, naming what stays on standard error.
void RunUninstall(SetupSession& session);

// The lines that name what an uninstall left behind: the files moved into the holding folder
// ("kept: FILE -> HELD COPY") and what could not be removed ("not removed: PATH"); empty when
// everything went.
std::vector<std::string> LeftBehind(const RemovalReport& report);

// Appends the lines, under a heading naming title, to C:\WINDOWS\Temp\uninstall.log; a log that
// cannot be written is passed over (the lines went to standard error as well).
void AppendUninstallLog(const std::string& title, const std::vector<std::string>& lines);

// Where AppendUninstallLog writes.
std::string UninstallLogPath();

}  // namespace tavora
