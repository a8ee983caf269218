#pragma once
#include <string>

#include "engine/InstallManifest.h"
#include "platform/Environment.h"
#include "state/Global.h"

namespace tavora {

class InstallPageView;
class UninstallLog;
class InstallManifestWriter;

// The INI and registry entries of [INI\Registry] ("INIREG n" values, IniRegEntry.h) as the
// installation run applies them and the uninstaller removes them.

// Before the files are copied: deletes the INI file of every INI entry that an earlier run of
// this installation created (owned, the record of that run's manifest), so the file ends up
// holding only the keys the entries write. Any other INI file, a shared WIN.INI or a file that
// was there before, is kept: the entries' keys are written into it and only they are removed
// again. A file that cannot be deleted is passed over. Registry keys are left alone: the text a
// reset would hand DeleteRegistrySection (Location and Section with no backslash between) names
// another key than the one the entry writes and the log records, so deleting it could remove a
// key the installation never made.
void ResetIniRegTargets(const StringList& entries, const InstallRecord& earlier, InstallPageView& view);

// Writes every entry in order with the status "Creating Registry Entries", one progress step per
// entry. Each target is logged before it is written (INI file under "Files", Location\Section
// under "Registry") and recorded in the manifest with what the run makes of it (the INI file and
// whether the run created it, the key written; the registry keys the run created on the way and
// the value written), so a run that stops still leaves it to be undone. An INI file that an
// earlier run of this installation created counts as created (earlier). A write that fails
// throws PlatformError and ends the run: the INI error names the file, the registry error starts
// with the full name of the key.
void ApplyIniRegEntries(const StringList& entries, UninstallLog& log, InstallManifestWriter& manifest,
                        const InstallRecord& earlier, InstallPageView& view);

// A registry text of the uninstall log as the uninstaller reads it: root name (any case;
// HKEY_LOCAL_MACHINE or else HKEY_CURRENT_USER; a text without a root name lies under
// HKEY_CURRENT_USER), then the key path and section separated by backslashes. False for a text
// that leaves nothing after its first name (the lone "\" of an empty entry).
struct LoggedRegistryKey {
  Hive Root = Hive::CurrentUser;
  std::string Path;  // below the root
};
bool ParseLoggedRegistryKey(std::string text, LoggedRegistryKey& key);

// Deletes, with its subkeys and values, the key a logged registry text names
// (ParseLoggedRegistryKey), unless it is one of the system's own keys (IsProtectedRegistryKey).
// True when the key is gone (deleted, or missing already, or the text names none); false when it
// is protected or could not be deleted (a damaged hive, a running wineserver), with the reason in
// why when given: the caller reports it and goes on with the next key.
bool DeleteRegistrySection(std::string text, std::string* why = nullptr);

}  // namespace tavora
