#pragma once
#include <string>

#include "state/Global.h"

namespace tavora {

class InstallPageView;
class UninstallLog;

// The INI and registry entries of [INI\Registry] ("INIREG n" values, IniRegEntry.h) as the
// installation run applies them and the uninstaller removes them.

// Before the files are copied: deletes the INI file of every INI entry, so the file ends up
// holding only the keys the entries write; a file that cannot be deleted is passed over.
// Registry keys are left alone: the text a reset would hand DeleteRegistrySection (Location and
// Section with no backslash between) names another key than the one the entry writes and the
// log records, so deleting it could remove a key the installation never made.
void ResetIniRegTargets(const StringList& entries, InstallPageView& view);

// Writes every entry in order with the status "Creating Registry Entries", one progress step per
// entry. Each target is logged before it is written (INI file under "Files", Location\Section
// under "Registry"), so a run that stops still leaves it to be undone. A write that fails throws
// PlatformError and ends the run: the INI error names the file, the registry error starts with
// the full name of the key.
void ApplyIniRegEntries(const StringList& entries, UninstallLog& log, InstallPageView& view);

// Deletes, with its subkeys and values, the key a logged registry text names: root name (any
// case; HKEY_LOCAL_MACHINE or else HKEY_CURRENT_USER), key path and section separated by
// backslashes. A text without a root name is taken under HKEY_CURRENT_USER; a text that leaves
// nothing after its first name (the lone "\" of an empty entry) deletes nothing. True when the
// key is gone (deleted, or missing already); false when it could not be deleted (a damaged hive,
// a running wineserver), with the reason in why when given: the caller reports it and goes on
// with the next key.
bool DeleteRegistrySection(std::string text, std::string* why = nullptr);

}  // namespace tavora
