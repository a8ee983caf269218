#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Environment.h"
#include "platform/RegistryKey.h"

// The Windows registry on the current Environment: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER are
// text files at Environment::HiveFile, in the regedit export format in our own root and in
// Wine's format in a Wine prefix (HiveStore.h), seen through the registry view of the process.
// Readers load the file as it stands; every change is load-modify-save under a lock of the registry folder
// with an atomic replace, so concurrent writers never lose each other's changes and a crash leaves either the
// old or the new hive. A hive file that cannot be parsed raises PlatformError naming the file
// and the line, and is never overwritten.
namespace tavora {

// The hive as its file holds it now (an empty root when the file does not exist).
RegistryKey LoadHive(Hive hive);
// Calls read with the hive as LoadHive gives it; inside a RegistryBatch without a copy.
void ReadHive(Hive hive, const std::function<void(const RegistryKey& root)>& read);
// Runs change on the current hive under the lock and saves the result when change returns true.
void UpdateHive(Hive hive, const std::function<bool(RegistryKey& root)>& change);

// The registry as the configuration and installation code use it. A key path starting with "\"
// is taken from the root; another path is taken from the open key (from the root when none is
// open). The class holds only the path of its open key: each call reads or changes the file.
class TRegistry {
 public:
  explicit TRegistry(Hive root_key = Hive::CurrentUser) : root_(root_key) {}

  Hive RootKey() const { return root_; }
  void SetRootKey(Hive hive);  // closes the open key

  // Opens key; with can_create the key and its missing parents are created (and saved). False
  // when the key does not exist and may not be created. Throws for a damaged hive.
  bool OpenKey(std::string_view key, bool can_create);
  bool OpenKeyReadOnly(std::string_view key) { return OpenKey(key, false); }
  void CloseKey();
  // The open key's path below the root, e.g. "Software\Maker"; empty for the root.
  const std::string& CurrentPath() const { return current_; }

  bool KeyExists(std::string_view key) const;
  bool ValueExists(std::string_view name) const;  // in the open key

  // The string value name of the open key (REG_SZ or REG_EXPAND_SZ); empty when the value or
  // the key is missing. Throws PlatformError "Invalid data type for '<name>'" for a value of
  // another type.
  std::string ReadString(std::string_view name) const;
  // As ReadString, but nullopt when the value or the key is missing.
  std::optional<std::string> ReadStringValue(std::string_view name) const;
  // Sets a REG_SZ value in the open key. Throws PlatformError "Failed to set data for '<name>'"
  // when the key no longer exists or the hive cannot be saved.
  void WriteString(std::string_view name, std::string_view value);

  // Deletes key with all its subkeys and values; false when it does not exist (or is the root).
  bool DeleteKey(std::string_view key);
  bool DeleteValue(std::string_view name);  // in the open key

  std::vector<std::string> GetKeyNames() const;    // subkeys of the open key
  std::vector<std::string> GetValueNames() const;  // values of the open key, "" for the unnamed one

 private:
  std::string Resolve(std::string_view key) const;
  Hive root_;
  std::string current_;
};

}  // namespace tavora
