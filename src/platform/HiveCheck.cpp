#include "platform/HiveCheck.h"

#include <unistd.h>

#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/HiveStore.h"
#include "platform/WineServer.h"

namespace fs = std::filesystem;

namespace tavora {

namespace {

constexpr Hive kHives[] = {Hive::LocalMachine, Hive::CurrentUser};

bool Writable(const fs::path& path, int mode) {
  return ::access(path.c_str(), mode) == 0;
}

}  // namespace

DamagedHive::DamagedHive(const fs::path& file, const std::string& why)
    : PlatformError("The registry file " + AnsiOfHostText(file.native()) + " cannot be read: " + why +
                    ". Mend the line it names with a text editor, or put back a saved copy of the "
                    "file; a registry file that cannot be read is never overwritten"),
      file_(file) {}

void CheckHivesReadable() {
  const Environment& env = Environment::Current();
  for (Hive hive : kHives) {
    try {
      (void)CurrentHiveStore().Load(hive, GetRegistryView());
    } catch (const PlatformError& e) {
      throw DamagedHive(env.HiveFile(hive), e.what());
    }
  }
}

void CheckRegistryChangeable() {
  const Environment& env = Environment::Current();
  CheckHivesReadable();
  for (Hive hive : kHives) {
    const fs::path file = env.HiveFile(hive);
    std::error_code ec;
    // The change is written beside the file and renamed over it: the folder must take a new
    // file, and a file that is there must be one we may replace.
    const bool exists = fs::exists(file, ec);
    if ((exists && (!fs::is_regular_file(file, ec) || !Writable(file, W_OK))) ||
        !Writable(file.parent_path(), W_OK | X_OK))
      throw PlatformError("The registry file " + AnsiOfHostText(file.native()) +
                          " cannot be changed (no write permission on it or its folder); make it "
                          "writable and run again");
  }
  // Taken and given back at once: the run's registry batch takes it again at its first change.
  if (env.IsWinePrefix()) WineServerLock probe(env.Root());
}

}  // namespace tavora
