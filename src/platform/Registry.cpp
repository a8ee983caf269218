#include "platform/Registry.h"

#include "platform/LockedFile.h"
#include "platform/PlatformError.h"
#include "platform/RegFile.h"

namespace tavora {

namespace {

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

RegistryKey ParseHive(Hive hive, const std::optional<std::string>& text, const std::string& file_name) {
  RegistryKey root;
  root.name = HiveName(hive);
  // A missing or empty file is an empty hive; anything else must parse, or it stays untouched.
  if (!text || IsBlank(*text)) return root;
  std::vector<RegRecord> records = ParseRegText(*text, file_name);
  for (const RegRecord& rec : records)
    if (rec.hive != hive)
      throw PlatformError(file_name + ", line " + std::to_string(rec.line) + ": a key of " +
                          HiveName(rec.hive) + " in the hive of " + HiveName(hive));
  ApplyRegRecords(root, hive, records);
  return root;
}

std::string HiveText(Hive hive, const RegistryKey& root) {
  std::string out = RegTextHeader();
  AppendRegText(out, HiveName(hive), root, true);
  return out;
}

}  // namespace

RegistryKey LoadHive(Hive hive) {
  std::filesystem::path file = Environment::Current().HiveFile(hive);
  return ParseHive(hive, ReadWholeFile(file), file.string());
}

void UpdateHive(Hive hive, const std::function<bool(RegistryKey& root)>& change) {
  std::filesystem::path file = Environment::Current().HiveFile(hive);
  UpdateFileLocked(
      file,
      [&](const std::optional<std::string>& old_text) -> std::optional<std::string> {
        RegistryKey root = ParseHive(hive, old_text, file.string());
        if (!change(root)) return std::nullopt;
        return HiveText(hive, root);
      },
      "Unable to save the registry file " + file.string());
}

void TRegistry::SetRootKey(Hive hive) {
  CloseKey();
  root_ = hive;
}

std::string TRegistry::Resolve(std::string_view key) const {
  std::string path;
  if (key.empty() || key.front() != '\\') path = current_;
  for (const std::string& name : SplitKeyPath(key)) path += (path.empty() ? "" : "\\") + name;
  return path;
}

bool TRegistry::OpenKey(std::string_view key, bool can_create) {
  std::string path = Resolve(key);
  if (!LoadHive(root_).Find(path)) {
    if (!can_create) return false;
    UpdateHive(root_, [&](RegistryKey& root) {
      if (root.Find(path)) return false;
      root.Create(path);
      return true;
    });
  }
  current_ = path;
  return true;
}

void TRegistry::CloseKey() {
  current_.clear();
}

bool TRegistry::KeyExists(std::string_view key) const {
  return LoadHive(root_).Find(Resolve(key)) != nullptr;
}

bool TRegistry::ValueExists(std::string_view name) const {
  RegistryKey root = LoadHive(root_);
  const RegistryKey* key = root.Find(current_);
  return key && key->FindValue(name);
}

std::optional<std::string> TRegistry::ReadStringValue(std::string_view name) const {
  RegistryKey root = LoadHive(root_);
  const RegistryKey* key = root.Find(current_);
  const RegistryValue* value = key ? key->FindValue(name) : nullptr;
  if (!value) return std::nullopt;
  std::optional<std::string> text = value->AsString();
  if (!text) throw PlatformError("Invalid data type for '" + std::string(name) + "'");
  return text;
}

std::string TRegistry::ReadString(std::string_view name) const {
  return ReadStringValue(name).value_or("");
}

void TRegistry::WriteString(std::string_view name, std::string_view value) {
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
  UpdateHive(root_, [&](RegistryKey& root) { return removed = root.Remove(path); });
  return removed;
}

bool TRegistry::DeleteValue(std::string_view name) {
  bool removed = false;
  UpdateHive(root_, [&](RegistryKey& root) {
    RegistryKey* key = root.Find(current_);
    return removed = key && key->RemoveValue(name);
  });
  return removed;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
  std::vector<std::string> names;
  RegistryKey root = LoadHive(root_);
  if (const RegistryKey* key = root.Find(current_))
    for (const RegistryKey& sub : key->subkeys) names.push_back(sub.name);
  return names;
}

std::vector<std::string> TRegistry::GetValueNames() const {
  std::vector<std::string> names;
  RegistryKey root = LoadHive(root_);
  if (const RegistryKey* key = root.Find(current_))
    for (const RegistryValue& v : key->values) names.push_back(v.name);
  return names;
}

}  // namespace tavora
