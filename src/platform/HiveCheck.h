#pragma once
#include <filesystem>
#include <string>

#include "platform/PlatformError.h"

// What a run that changes the registry makes sure of before it changes anything at all: a run
// that finds out halfway would leave files without their registry entries, or a registration
// without files.
namespace tavora {

// A hive file that cannot be read or does not parse. The message names the file, says why and
// what to do about it; File() is the host path.
class DamagedHive : public PlatformError {
 public:
  DamagedHive(const std::filesystem::path& file, const std::string& why);
  const std::filesystem::path& File() const { return file_; }

 private:
  std::filesystem::path file_;
};

// Both hives of the current root can be read. Throws DamagedHive.
void CheckHivesReadable();

// Both hives can be read and replaced, and in a Wine prefix no wineserver runs for it (with
// SetWineStop(true) this waits for it to end, as a registry change does). Throws DamagedHive,
// or PlatformError with the reason and the way out; changes nothing either way.
void CheckRegistryChangeable();

}  // namespace tavora
