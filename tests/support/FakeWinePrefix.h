#pragma once
#include <filesystem>
#include <string>

namespace tavora::test {

// The first lines of a hive of a 64-bit prefix as Wine writes them: the signature, the registry
// root the keys are relative to (Machine for system.reg, a user for user.reg) and the
// architecture, each block ended by a blank line but the last.
std::string WineHiveHeader(bool machine);

// A Wine prefix laid out as Wine lays one out, made in a temporary folder without Wine: the two
// hives given, drive_c\windows, and the dosdevices links c: (drive_c) and z: (the host's /).
std::filesystem::path MakeFakeWinePrefix(const std::string& system_reg, const std::string& user_reg);

// Removes the prefix and the server folder that a registry change of ours made for it (named as
// Wine names it, after the prefix's device and inode).
void RemoveFakeWinePrefix(const std::filesystem::path& prefix);

}  // namespace tavora::test
