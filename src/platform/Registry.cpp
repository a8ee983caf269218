/*
 * Forwards hive loads, reads and updates to the current hive store under the process's registry
 * view, and builds TRegistry on top of them. TRegistry keeps only a root hive and the open key's
 * path. Each method resolves a path, then runs a read callback through ReadHive or a change
 * callback through UpdateHive, copying what it needs into locals before it returns. A change
 * callback returns true only when it altered the tree, so a call that changes nothing does not
 * save the hive.
 */
#include "platform/Registry.h"

#include "platform/HiveStore.h"
#include "platform/PlatformError.h"

namespace tavora {

RegistryKey LoadHive(Hive hive) {
  return CurrentHiveStore().Load(hive, GetRegistryView());
}

void ReadHive(Hive hive, const std::function<void(const RegistryKey& root)>& read) {
  CurrentHiveStore().Read(hive, GetRegistryView(), read);
}

void UpdateHive(Hive hive, const std::function<bool(RegistryKey& root)>& change) {
  CurrentHiveStore().Update(hive, GetRegistryView(), change);
}

void TRegistry::SetRootKey(Hive hive) {
  CloseKey();
  root_ = hive;
}

// A path without a leading backslash is appended to the open key's path. The split drops empty
// names, so with current_ "Software" the key "Maker\\" gives "Software\\Maker", and "\\X" gives
// "X".
std::string TRegistry::Resolve(std::string_view key) const {
  std::string path;
  if (key.empty() || key.front() != '\\') path = current_;
  for (const std::string& name : SplitKeyPath(key)) path += (path.empty() ? "" : "\\") + name;
  return path;
}

bool TRegistry::OpenKey(std::string_view key, bool can_create) {
  std::string path = Resolve(key);
  bool exists = false;
  // The existence check runs under ReadHive first, so opening an existing key never takes the
  // write path.
  ReadHive(root_, [&](const RegistryKey& root) { exists = root.Find(path) != nullptr; });
  if (!exists) {
    if (!can_create) return false;
    UpdateHive(root_, [&](RegistryKey& root) {
      // Checked again because another writer may have created the key between the two calls;
      // returning false then avoids a needless save.
      if (root.Find(path)) return false;
      root.Create(path);
      return true;
    });
  }
  // current_ changes only once the key is known to exist or was created, so a failed open leaves
  // the previous key open.
  current_ = path;
  return true;
}

void TRegistry::CloseKey() {
  current_.clear();
}

bool TRegistry::KeyExists(std::string_view key) const {
  const std::string path = Resolve(key);
  bool exists = false;
  ReadHive(root_, [&](const RegistryKey& root) { exists = root.Find(path) != nullptr; });
  return exists;
}

bool TRegistry::ValueExists(std::string_view name) const {
  bool exists = false;
  ReadHive(root_, [&](const RegistryKey& root) {
    // The open key is looked up afresh on each call; if another writer removed it, Find gives null
    // and the value counts as missing.
    const RegistryKey* key = root.Find(current_);
    exists = key && key->FindValue(name);
  });
  return exists;
}

std::optional<std::string> TRegistry::ReadStringValue(std::string_view name) const {
  bool found = false;
  std::optional<std::string> text;
  ReadHive(root_, [&](const RegistryKey& root) {
    const RegistryKey* key = root.Find(current_);
    const RegistryValue* value = key ? key->FindValue(name) : nullptr;
    found = value != nullptr;
    if (found) text = value->AsString();
  });
  // found and text are kept apart so a missing value gives nullopt, while a value of another type
  // (for which AsString gives nullopt) raises instead.
  if (!found) return std::nullopt;
  if (!text) throw PlatformError("Invalid data type for '" + std::string(name) + "'");
  return text;
}

std::string TRegistry::ReadString(std::string_view name) const {
  return ReadStringValue(name).value_or("");
}

void TRegistry::WriteString(std::string_view name, std::string_view value) {
  // Built before the update so the same prefix heads both a save failure rethrown below and the
  // missing-key case.
  std::string message = "Failed to set data for '" + std::string(name) + "'";
  bool found = true;
  try {
    UpdateHive(root_, [&](RegistryKey& root) {
      RegistryKey* key = root.Find(current_);
      // A key deleted since it was opened takes no more values, as on Windows.
      found = key != nullptr;
      if (!found) return false;
      key->SetValue(RegistryValue::MakeString(name, value));
      return true;
    });
  } catch (const PlatformError& e) {
    throw PlatformError(message + ". " + e.what());
  }
  if (!found) throw PlatformError(message + ". The key does not exist");
}

bool TRegistry::DeleteKey(std::string_view key) {
  std::string path = Resolve(key);
  bool removed = false;
  // The assignment records the result and also tells UpdateHive to save only when a key was
  // removed; an empty or root path gives false because Remove refuses it.
  UpdateHive(root_, [&](RegistryKey& root) { return removed = root.Remove(path); });
  return removed;
}

bool TRegistry::DeleteValue(std::string_view name) {
  bool removed = false;
  UpdateHive(root_, [&](RegistryKey& root) {
    RegistryKey* key = root.Find(current_);
    // A missing open key or value gives false, which also skips the save.
    return removed = key && key->RemoveValue(name);
  });
  return removed;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
  std::vector<std::string> names;
  ReadHive(root_, [&](const RegistryKey& root) {
    // Names come in the subkeys' case-insensitive sorted order; an open key removed by another
    // writer gives an empty list.
    if (const RegistryKey* key = root.Find(current_))
      for (const RegistryKey& sub : key->subkeys) names.push_back(sub.name);
  });
  return names;
}

std::vector<std::string> TRegistry::GetValueNames() const {
  std::vector<std::string> names;
  ReadHive(root_, [&](const RegistryKey& root) {
    if (const RegistryKey* key = root.Find(current_))
      for (const RegistryValue& v : key->values) names.push_back(v.name);
  });
  return names;
}

}  // namespace tavora
