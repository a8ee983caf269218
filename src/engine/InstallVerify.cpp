/*
 * Checks a registered installation against the manifest its run left. CheckInstallation finds the
 * registered folder and reads the manifest into an InstallRecord. A Checker then walks the
 * record's files, folders, links, INI keys and registry values, appending each mismatch to the
 * InstallCheck it was given. Files and Links also fill the set of owned paths that OtherFiles
 * consults, so OtherFiles has to run after them. OtherFiles lists every unowned file below the
 * folder.
 */
#include "engine/InstallVerify.h"

#include <map>
#include <optional>
#include <set>

#include "engine/InstallJournal.h"
#include "engine/InstallManifest.h"
#include "engine/Ownership.h"
#include "engine/UninstallLog.h"
#include "engine/UninstallRegistration.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/Sha256.h"
#include "platform/ShellLink.h"
#include "platform/WinPath.h"

namespace tavora {

namespace {

// A value read back as a marker no INI value can be: the key is missing.
constexpr const char* kNoValue = "\x01";

// Picks the singular for exactly one, so 1 gives "1 byte" and 120 gives "120 bytes".
std::string SizeText(uint64_t size) {
  return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

class Checker {
 public:
  explicit Checker(InstallCheck& check) : check_(check) {}

  void Differs(const char* state, const char* item, const std::string& path, std::string detail = "") {
    check_.Differences.push_back({state, item, path, std::move(detail)});
  }

  // Each entry stops at its first difference, checked in order: missing, size, unreadable, hash. A
  // size mismatch is therefore reported without reading the file.
  void Files(const InstallRecord& record) {
    for (const ManifestEntry& entry : record.Files) {
      ++check_.Checked;
      // The path is recorded as owned before the existence check, so a file that is later put back
      // is not listed among the other files.
      owned_files_.insert(NormalPath(entry.Path));
      const std::optional<int64_t> size = FileSizeOf(entry.Path);
      if (!size) {
        Differs("missing", "file", entry.Path);
        continue;
      }
      if (static_cast<uint64_t>(*size) != entry.Size) {
        Differs("changed", "file", entry.Path,
                "size " + SizeText(static_cast<uint64_t>(*size)) + ", installed " + SizeText(entry.Size));
        continue;
      }
      std::string digest;
      try {
        digest = Sha256::OfFile(entry.Path);
      } catch (const PlatformError& e) {
        Differs("changed", "file", entry.Path, std::string("cannot be read: ") + e.what());
        continue;
      }
      if (digest != entry.Sha256) Differs("changed", "file", entry.Path, "content differs (SHA-256)");
    }
  }

  void Folders(const InstallRecord& record) {
    for (const std::string& folder : record.Folders) {
      ++check_.Checked;
      if (!DirectoryExists(folder)) Differs("missing", "folder", folder);
    }
  }

  void Links(const InstallRecord& record) {
    std::map<std::string, std::string> targets;
    // A link with no recorded target is checked only for being present and loadable.
    for (const RecordedLinkTarget& t : record.LinkTargets) targets[NormalPath(t.Link)] = t.Target;
    for (const std::string& link : record.Links) {
      ++check_.Checked;
      owned_files_.insert(NormalPath(link));
      if (!FileExists(link)) {
        Differs("missing", "link", link);
        continue;
      }
      ShellLink read;
      try {
        read = LoadShellLink(link);
      } catch (const PlatformError& e) {
        Differs("changed", "link", link, e.what());
        continue;
      }
      const auto expected = targets.find(NormalPath(link));
      if (expected != targets.end() && NormalPath(read.target) != NormalPath(expected->second))
        Differs("changed", "link", link, "points at " + read.target + ", made for " + expected->second);
    }
  }

  void IniKeys(const InstallRecord& record) {
    std::map<std::string, std::string> values;
    // The path is normalised and the section and key are upper-cased, joined by tabs. For example,
    // "c:\a\b.ini", "Main", "Path" and "C:\A\B.INI", "MAIN", "PATH" map to one entry.
    auto identity = [](const std::string& file, const std::string& section, const std::string& key) {
      return NormalPath(file) + '\t' + winpath::ToUpper(section) + '\t' + winpath::ToUpper(key);
    };
    for (const RecordedIniValue& v : record.IniValues) values[identity(v.File, v.Section, v.Key)] = v.Value;
    for (const OwnedIniKey& key : record.IniKeys) {
      ++check_.Checked;
      const std::string where = key.File + " [" + key.Section + "] " + key.Key;
      std::string now;
      try {
        // The marker comes back only when the key is absent, because it is the default passed to
        // the read.
        now = ReadProfileString(key.File, key.Section, key.Key, kNoValue);
      } catch (const PlatformError& e) {
        // An INI file that cannot be read at all is reported as missing rather than changed.
        Differs("missing", "ini", where, e.what());
        continue;
      }
      if (now == kNoValue) {
        Differs("missing", "ini", where);
        continue;
      }
      const auto expected = values.find(identity(key.File, key.Section, key.Key));
      if (expected != values.end() && now != expected->second)
        Differs("changed", "ini", where, "holds \"" + now + "\", installed \"" + expected->second + "\"");
    }
  }

  void RegistryValues(const InstallRecord& record) {
    std::map<std::string, std::string> data;
    auto identity = [](const std::string& key, const std::string& name) {
      return winpath::ToUpper(key) + '\t' + winpath::ToUpper(name);
    };
    for (const RecordedRegistryData& d : record.RegistryData) data[identity(d.Key, d.Name)] = d.Value;
    for (const OwnedRegistryValue& value : record.RegistryValues) {
      ++check_.Checked;
      const std::string where = value.Key + "\\" + value.Name;
      // The key is split at its first backslash. "HKEY_CURRENT_USER\Software\X" gives the head
      // "HKEY_CURRENT_USER" and the path "\Software\X".
      const size_t slash = value.Key.find('\\');
      const std::string head = winpath::ToUpper(value.Key.substr(0, slash));
      // Values in any other hive, or keys with no backslash, are still counted as checked but are
      // never looked at.
      if (slash == std::string::npos || (head != "HKEY_LOCAL_MACHINE" && head != "HKEY_CURRENT_USER"))
        continue;
      try {
        TRegistry reg(head == "HKEY_LOCAL_MACHINE" ? Hive::LocalMachine : Hive::CurrentUser);
        if (!reg.OpenKeyReadOnly("\\" + value.Key.substr(slash + 1)) || !reg.ValueExists(value.Name)) {
          Differs("missing", "registry", where);
          continue;
        }
        const std::string now = reg.ReadString(value.Name);
        const auto expected = data.find(identity(value.Key, value.Name));
        if (expected != data.end() && now != expected->second)
          Differs("changed", "registry", where,
                  "holds \"" + now + "\", installed \"" + expected->second + "\"");
      } catch (const PlatformError& e) {
        // Any registry error while opening or reading is reported as a change, not as missing.
        Differs("changed", "registry", where, e.what());
      }
    }
  }

  // Every file below the installation folder that the installation did not write.
  void OtherFiles(const std::string& folder, int depth = 0) {
    // Recursion stops below 64 levels and never enters a folder reached through a link.
    if (depth > 64 || ReachedThroughLink(folder)) return;
    for (const FindEntry& entry : FindFiles(folder + "*.*", faAnyFile)) {
      const std::string path = folder + entry.name;
      if (entry.attributes & faDirectory) {
        OtherFiles(path + "\\", depth + 1);
        continue;
      }
      if (owned_files_.count(NormalPath(path))) continue;
      // The log, manifest and journal names are excused only in the installation folder itself;
      // files of those names in subfolders are listed.
      if (depth == 0 && own_names_.count(winpath::ToUpper(entry.name))) continue;
      check_.OtherFiles.push_back(path);
    }
  }

 private:
  InstallCheck& check_;
  std::set<std::string> owned_files_;
  const std::set<std::string> own_names_ = {winpath::ToUpper(kUninstallLogName),
                                            winpath::ToUpper(kInstallManifestName),
                                            winpath::ToUpper(kInstallJournalName)};
};

}  // namespace

InstallCheck CheckInstallation(const std::string& title) {
  InstallCheck check;
  check.Title = title;
  check.Folder = RegisteredUninstallFolder(title);
  // Without a registration nothing is checked and no partial result is returned.
  if (title.empty() || check.Folder.empty()) throw PlatformError(title + " is not installed");
  Checker checker(check);

  // The three counted here are the uninstaller, the log and the manifest, each counted whether
  // present or not.
  check.Checked += 3;
  if (!FileExists(check.Folder + "setup.exe"))
    checker.Differs("missing", "registration", check.Folder + "setup.exe",
                    "the uninstaller the registration names is not there");
  const std::string log_file = check.Folder + kUninstallLogName;
  if (!FileExists(log_file)) checker.Differs("missing", "log", log_file);
  const std::string manifest_file = check.Folder + kInstallManifestName;
  InstallRecord record;
  // A manifest reached through a link is treated as missing. The record then stays empty, so the
  // checks below find nothing, and every file except the run's own names lands in OtherFiles.
  if (!FileExists(manifest_file) || ReachedThroughLink(manifest_file)) {
    checker.Differs("missing", "manifest", manifest_file, "what the installation wrote cannot be checked");
  } else {
    record = ReadInstallRecord(manifest_file);
  }
  checker.Files(record);
  checker.Folders(record);
  checker.Links(record);
  checker.IniKeys(record);
  checker.RegistryValues(record);
  // Folder already ends with a backslash, so joining it with entry names needs no separator.
  if (DirectoryExists(check.Folder)) checker.OtherFiles(check.Folder);
  return check;
}

}  // namespace tavora
