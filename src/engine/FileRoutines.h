#pragma once
#include <string>

#include "engine/InstallManifest.h"

namespace tavora {

// Copies source into folder under its name part, replacing an existing file; the copy gets the
// time of the copy (to the second) and normal attributes. Returns the copy as the manifest
// records it (its full path, size, SHA-256 taken while copying, and the whole-second time it was
// given, or -1 on a file system that keeps no fractions of a second), so that nothing reads it
// again. Raises PlatformError "Cannot open file %s"
// (source), "Cannot create file %s" or "Cannot write file %s" (destination); a failed write
// leaves no partial destination behind.
ManifestEntry CopyFileToFolder(const std::string& source, const std::string& folder);

// Deletes the files of folder (ending in a backslash) that match mask; folders, read-only files
// and failures are passed over; subfolders are not entered.
void DeleteMatchingFiles(const std::string& folder, const std::string& mask);

// Starts the program of command_line in the current folder and waits for it; -1 when it cannot
// be started. An unquoted program name with blanks is looked for as CreateProcess does
// (ProgramCandidates in Process.h).
int RunAndWait(const std::string& command_line, int show_command);

// Opens file through the desktop without waiting; false when nothing could be started.
bool OpenWithShell(const std::string& file, const std::string& parameters, const std::string& folder,
                   int show_command);

}  // namespace tavora
