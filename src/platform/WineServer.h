#pragma once
#include <filesystem>
#include <memory>
#include <optional>

// Wine's server for a prefix keeps the registry in memory while it runs and writes its hives
// back when it exits, so a change made to the files meanwhile would be lost. The server holds
// a lock on the file "lock" in its server folder (/tmp/.wine-UID/server-DEV-INODE, DEV and
// INODE those of the prefix folder; Debian's Wine names the folder under /tmp in the prefix's
// file "wineserver") for as long as it runs. Taking that lock ourselves tells whether a server
// runs, and while we hold it no server can start (a starting Wine waits and retries), so the
// hives cannot change under us.
namespace tavora {

// Whether a blocked change waits for the server to end (wineserver -w) instead of failing.
void SetWineStop(bool wait_for_server);
bool WineStop();

// The pid of the wineserver running for prefix; nullopt when none runs. Not to be called while
// this process holds a WineServerLock of the prefix: closing the probe would drop that lock.
std::optional<long> RunningWineServer(const std::filesystem::path& prefix);

// Holds Wine's server lock of a prefix for its lifetime. Throws PlatformError with the way to
// stop the server when one runs for the prefix, or, with SetWineStop(true), runs
// "wineserver -w" for the prefix and takes the lock once it has ended.
class WineServerLock {
 public:
  explicit WineServerLock(const std::filesystem::path& prefix);
  ~WineServerLock();
  WineServerLock(const WineServerLock&) = delete;
  WineServerLock& operator=(const WineServerLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace tavora
