#pragma once
#include <filesystem>
#include <string>

namespace tavora {

// Temporary files and folders of ours carry the number of the process that made them
// (prefix + PID + "-" + anything). One left by a process that no longer runs (killed with
// SIGKILL, or by a power cut) is removed by the next run that makes one of the same kind:
// entries in folder whose name starts with prefix and whose process is gone. A running
// process's entries, and every name of another shape, are left alone.
void RemoveStaleOwnFiles(const std::filesystem::path& folder, const std::string& prefix);

// True when no process of that number runs (any more).
bool ProcessIsGone(long pid);

}  // namespace tavora
