/*
 * Records what drive C: and both registry hives hold, and compares two such records.
 * SnapshotEnvironment walks the host folder behind C: recursively and maps each Windows-style name
 * to a content hash, "<folder>" or a link target. It then walks each loaded hive key by key,
 * adding every value under "key path\@name". SnapshotDifferences matches the two maps by name.
 */
#include "support/EnvironmentSnapshot.h"

#include <filesystem>
#include <utility>

#include "platform/Environment.h"
#include "platform/Registry.h"
#include "platform/Sha256.h"

namespace fs = std::filesystem;

namespace tavora::test {

EnvironmentSnapshot SnapshotEnvironment() {
  EnvironmentSnapshot all;
  const fs::path drive = Environment::Current().DriveFolder('C');
  for (const auto& entry : fs::recursive_directory_iterator(drive)) {
    // Lexically: a link is named where it stands, not where it leads.
    std::string windows = "C:\\" + entry.path().lexically_relative(drive).string();
    for (char& c : windows)
      if (c == '/') c = '\\';
    // Links are checked first because is_directory follows a link and would record it as a folder.
    if (entry.is_symlink())
      all[windows] = "<link to " + fs::read_symlink(entry.path()).string() + ">";
    else
      all[windows] = entry.is_directory() ? "<folder>" : Sha256::OfFile(windows);
  }
  for (auto [hive, name] : {std::pair{Hive::LocalMachine, "HKEY_LOCAL_MACHINE"},
                            std::pair{Hive::CurrentUser, "HKEY_CURRENT_USER"}}) {
    const RegistryKey loaded = LoadHive(hive);
    // The lambda receives itself as self because a lambda cannot name itself for the recursive
    // call into subkeys.
    const auto walk = [&](const auto& self, const RegistryKey& key, const std::string& path) -> void {
      // The "@" keeps a value's entry apart from a subkey's entry of the same name.
      for (const RegistryValue& value : key.values) all[path + "\\@" + value.name] = value.DisplayData();
      for (const RegistryKey& sub : key.subkeys) self(self, sub, path + "\\" + sub.name);
    };
    walk(walk, loaded, name);
  }
  return all;
}

std::vector<std::string> SnapshotDifferences(const EnvironmentSnapshot& before,
                                             const EnvironmentSnapshot& after) {
  std::vector<std::string> out;
  // The first pass finds names that are gone or changed. The second finds names that are new. Each
  // pass is in name order, because both are std::map.
  for (const auto& [path, what] : before) {
    auto it = after.find(path);
    if (it == after.end())
      out.push_back("missing " + path);
    else if (it->second != what)
      out.push_back("changed " + path);
  }
  for (const auto& [path, what] : after)
    if (!before.count(path)) out.push_back("left " + path);
  return out;
}

}  // namespace tavora::test
