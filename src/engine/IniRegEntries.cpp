/*
 * Writes the INI and registry entries of an installation run and removes registry keys for the
 * uninstaller. Each target goes into the manifest before it is written, and the earlier run's
 * record decides whether an existing INI file or key counts as this installation's own.
 * ResetIniRegTargets deletes owned INI files ahead of ApplyIniRegEntries so they hold only what
 * the entries write.
 */
#include "engine/IniRegEntries.h"

#include <algorithm>
#include <set>

#include "engine/IniRegEntry.h"
#include "engine/InstallManifest.h"
#include "engine/InstallPageView.h"
#include "engine/Ownership.h"
#include "engine/UninstallLog.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/WinPath.h"

namespace tavora {

namespace {

// Case-insensitive match on the full key name; only keys the earlier run marked as created count.
bool EarlierCreatedKey(const InstallRecord& earlier, const std::string& full) {
  return std::any_of(
      earlier.RegistryKeys.begin(), earlier.RegistryKeys.end(),
      [&](const OwnedRegistryKey& k) { return k.Created && winpath::EqualNoCase(k.Key, full); });
}

// The full name of a key below root: "HKEY_LOCAL_MACHINE\Software\Maker".
std::string FullKeyName(Hive root, const std::vector<std::string>& names, size_t count) {
  std::string full = HiveName(root);
  // count takes a prefix of names: {"Software","Maker","App"} with count 2 gives the root's name
  // followed by \Software\Maker.
  for (size_t i = 0; i < count; ++i) full.append("\\").append(names[i]);
  return full;
}

bool EarlierCreatedIni(const InstallRecord& earlier, const std::string& path) {
  const std::string normal = NormalPath(path);
  return std::any_of(earlier.IniFiles.begin(), earlier.IniFiles.end(),
                     [&](const OwnedIniFile& f) { return f.Created && NormalPath(f.Path) == normal; });
}

// Records what the entry makes (every key on the way that is not there yet, the entry's own key
// either way with whether the run made it, and the value), then writes it.
void WriteRegistryEntry(const IniRegEntry& entry, InstallManifestWriter& manifest,
                        const InstallRecord& earlier, std::set<std::string>& keys_recorded) {
  Hive root = entry.RegistryRoot();
  const std::vector<std::string> names = SplitKeyPath(entry.RegistrySectionPath());
  try {
    for (size_t depth = 1; depth <= names.size(); ++depth) {
      const std::string full = FullKeyName(root, names, depth);
      // Stored upper-cased, so a key written by several entries, in any case, is recorded once per
      // run.
      if (keys_recorded.count(winpath::ToUpper(full))) continue;
      std::string below;
      for (size_t i = 0; i < depth; ++i) below.append("\\").append(names[i]);
      const bool created = !TRegistry(root).KeyExists(below) || EarlierCreatedKey(earlier, full);
      // An existing key the earlier run did not create is skipped on the way down but still
      // recorded when it is the entry's own key: with Software present and Maker missing, Maker
      // and App are recorded as created and Software is not.
      if (!created && depth < names.size()) continue;
      keys_recorded.insert(winpath::ToUpper(full));
      manifest.AddRegistryKey({full, created});
    }
    // Recorded before the write, so a write that fails still leaves the value in the manifest.
    manifest.AddRegistryValue({FullKeyName(root, names, names.size()), entry.Ident});
    manifest.AddRegistryData({FullKeyName(root, names, names.size()), entry.Ident, entry.Value});
    TRegistry reg(root);
    std::string key_path = "\\";
    key_path += entry.RegistrySectionPath();
    reg.OpenKey(key_path, true);
    reg.WriteString(entry.Ident, entry.Value);
  } catch (const PlatformError& e) {
    // The platform's text names the value or the hive file; the user needs the key too.
    throw PlatformError(FullKeyName(root, names, names.size()) + ": " + e.what());
  }
}

}  // namespace

void ResetIniRegTargets(const StringList& entries, const InstallRecord& earlier, InstallPageView& view) {
  for (const std::string& text : entries) {
    view.ProcessMessages();
    IniRegEntry entry = ParseIniRegEntry(text);
    if (!entry.IsIni()) continue;
    try {
      const std::string path = entry.IniFilePath();
      if (EarlierCreatedIni(earlier, path)) DeleteFile(path);
    } catch (const PlatformError&) {
      // A name the platform cannot even map is a file that is not there to delete.
    }
  }
}

void ApplyIniRegEntries(const StringList& entries, UninstallLog& log, InstallManifestWriter& manifest,
                        const InstallRecord& earlier, InstallPageView& view) {
  view.SetLabel2Caption("Creating Registry Entries");
  view.ProcessMessages();
  // Both sets live for the whole call, so a file or key shared by several entries is added to the
  // manifest once.
  std::set<std::string> ini_recorded, keys_recorded;
  for (const std::string& text : entries) {
    view.ProcessMessages();
    IniRegEntry entry = ParseIniRegEntry(text);
    view.StepProgressBar1();
    view.ProcessMessages();
    if (entry.IsIni()) {
      const std::string path = entry.IniFilePath();
      log.Log("Files", path);
      // Only the first entry for a file decides created, before any write: a later entry would
      // find the file the first one made and call it pre-existing.
      if (ini_recorded.insert(NormalPath(path)).second)
        manifest.AddIniFile({path, !FileExists(path) || EarlierCreatedIni(earlier, path)});
      manifest.AddIniKey({path, entry.Section, entry.Ident});
      manifest.AddIniValue({path, entry.Section, entry.Ident, entry.Value});
      WriteProfileString(entry.Location, entry.Section, entry.Ident, entry.Value);
    } else {
      log.Log("Registry", entry.RegistryLogText());
      WriteRegistryEntry(entry, manifest, earlier, keys_recorded);
    }
  }
}

bool ParseLoggedRegistryKey(std::string text, LoggedRegistryKey& key) {
  auto before_backslash = [](const std::string& t) {
    size_t at = t.find('\\');
    return at == std::string::npos ? std::string() : t.substr(0, at);
  };
  std::string head = before_backslash(text);
  key.Root = Hive::CurrentUser;
  std::string upper_head = winpath::ToUpper(head);
  // Trace: "HKEY_LOCAL_MACHINE\Software\Maker" sets LocalMachine, drops the root and its
  // backslash, and leaves head "Software", rest "Maker". Any other HKEY_ name keeps CurrentUser.
  if (upper_head.rfind("HKEY_", 0) == 0) {
    if (upper_head.find("HKEY_LOCAL_MACHINE") != std::string::npos) key.Root = Hive::LocalMachine;
    text.erase(0, head.size() + 1);
    head = before_backslash(text);
  }
  size_t at = text.find('\\');
  std::string rest = at == std::string::npos ? text : text.substr(at + 1);
  // The lone "\" gives an empty head and an empty rest, so false.
  if (rest.empty()) return false;
  key.Path = head + "\\" + rest;
  return true;
}

bool DeleteRegistrySection(std::string text, std::string* why) {
  LoggedRegistryKey key;
  // A text naming no key counts as nothing left to delete.
  if (!ParseLoggedRegistryKey(std::move(text), key)) return true;
  // Checked before any registry access, so a protected key is never opened.
  if (IsProtectedRegistryKey(key.Path)) {
    if (why) *why = "a key of the system's own";
    return false;
  }
  try {
    TRegistry reg(key.Root);
    reg.DeleteKey("\\" + key.Path);
  } catch (const PlatformError& e) {
    if (why) *why = e.what();
    return false;
  }
  return true;
}

}  // namespace tavora
