/*
 * Removes the leftovers named prefix, a PID and a dash whose process no longer runs.
 */
#include "platform/StaleFiles.h"

#include <signal.h>

#include <cerrno>
#include <charconv>

namespace fs = std::filesystem;

namespace tavora {

// Signal 0 only probes. EPERM means the process exists under another user, so only ESRCH counts as
// gone. Zero and negative numbers, which kill treats as process groups, never count.
bool ProcessIsGone(long pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void RemoveStaleOwnFiles(const fs::path& folder, const std::string& prefix) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  // Any error while listing the folder quietly ends the sweep.
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const char* begin = name.data() + prefix.size();
    const char* stop = name.data() + name.size();
    long pid = 0;
    auto [after, err] = std::from_chars(begin, stop, pid);
    // Example: prefix then 1234-x gives PID 1234. A name ending right after the digits, or with no
    // digits, is skipped.
    if (err != std::errc() || after == begin || after == stop || *after != '-') continue;
    if (!ProcessIsGone(pid)) continue;
    std::error_code ignored;
    // Not followed: a link of that name is removed itself, never what it points at.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::remove_all(it->path(), ignored);
    else
      fs::remove(it->path(), ignored);
  }
}

}  // namespace tavora
