#include "engine/LoggedRemoval.h"

#include <algorithm>

#include "engine/FileRoutines.h"
#include "engine/IniRegEntries.h"
#include "engine/InstallJournal.h"
#include "engine/InstallManifest.h"
#include "engine/ManifestTable.h"
#include "engine/MenuEntries.h"
#include "engine/Ownership.h"
#include "engine/Shortcuts.h"
#include "platform/Files.h"
#include "platform/FolderScan.h"
#include "platform/PlatformError.h"
#include "platform/ProfileFile.h"
#include "platform/Prompts.h"
#include "platform/Registry.h"
#include "platform/Sha256.h"
#include "platform/Stream.h"
#include "platform/WinPath.h"

namespace tavora {

namespace {

std::string Upper(std::string_view text) {
  return winpath::ToUpper(text);
}

// A full path as the walk uses it: "." and ".." resolved, so that what is tested is what is
// touched. Empty when the path cannot be made full.
std::string FullForm(std::string_view path) {
  try {
    return ExpandFileName(path);
  } catch (const PlatformError&) {
    return {};
  }
}

// A registry key as a logged text or a manifest names it, in one spelling: the hive's full name
// and the path below it, upper-cased ("HKEY_LOCAL_MACHINE\SOFTWARE\MAKER\TOOL").
std::string RegistryIdentity(Hive hive, std::string_view key_path) {
  std::string key = HiveName(hive);
  for (const std::string& name : SplitKeyPath(key_path)) key += "\\" + name;
  return Upper(key);
}

// The hive and the path below it of a key in the form the manifest records it.
bool SplitRecordedKey(std::string_view text, Hive& hive, std::string& path) {
  const size_t slash = text.find('\\');
  const std::string head = Upper(text.substr(0, slash));
  if (head == "HKEY_LOCAL_MACHINE")
    hive = Hive::LocalMachine;
  else if (head == "HKEY_CURRENT_USER")
    hive = Hive::CurrentUser;
  else
    return false;
  path = slash == std::string_view::npos ? std::string() : std::string(text.substr(slash + 1));
  return true;
}

OwnedItems OwnedOf(const InstallRecord& record) {
  OwnedItems owned;
  for (const std::string& folder : record.Folders)
    if (owned.Folders.insert(NormalPath(folder)).second) owned.FolderPaths.push_back(folder);
  for (const std::string& link : record.Links) owned.Links.insert(NormalPath(link));
  for (const OwnedIniFile& file : record.IniFiles) owned.IniFiles[NormalPath(file.Path)] = file.Created;
  for (const OwnedIniKey& key : record.IniKeys)
    owned.IniKeys[NormalPath(key.File)].emplace_back(key.Section, key.Key);
  for (const OwnedRegistryKey& key : record.RegistryKeys) {
    Hive hive;
    std::string path;
    if (!SplitRecordedKey(key.Key, hive, path)) continue;
    const std::string identity = RegistryIdentity(hive, path);
    if (owned.RegistryKeys.emplace(identity, key.Created).second) owned.RegistryKeyPaths.push_back(key.Key);
  }
  for (const OwnedRegistryValue& value : record.RegistryValues) {
    Hive hive;
    std::string path;
    if (SplitRecordedKey(value.Key, hive, path))
      owned.RegistryValues[RegistryIdentity(hive, path)].push_back(value.Name);
  }
  return owned;
}

// A name Windows accepts for the title's folder in the holding folder.
std::string FolderNameOf(const std::string& title) {
  std::string name;
  for (char c : title)
    name += (static_cast<unsigned char>(c) < 32 ||
             std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
                ? '_'
                : c;
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name == "." || name == "..") name.clear();
  if (!winpath::IsValidName(name)) name = "_" + name;
  return name;
}

bool HasMask(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

size_t Depth(const std::string& folder) {
  const std::string full = winpath::WithTrailingBackslash(folder);
  return static_cast<size_t>(std::count(full.begin(), full.end(), '\\'));
}

}  // namespace

class LoggedRemoval::Walk {
 public:
  Walk(RemovalOptions options, Prompts* prompts, RemovalProgress* progress)
      : options_(std::move(options)), prompts_(prompts), progress_(progress) {
    for (const std::string& own : options_.OwnFiles) own_.insert(NormalPath(own));
    answer_all_ = options_.NoQuestions;
    system_folders_ = SystemFolders();
    for (int kind : {sfDesktop, sfPrograms, sfStartMenu, sfStartup}) {
      try {
        shell_folders_.push_back(GetShellFolder(kind));
      } catch (const PlatformError&) {
        // A damaged hive names no shell folder: no link of a log without a manifest is vouched for.
      }
    }
    shell_folders_.push_back(QuickLaunchFolder());
    install_dir_through_link_ = !options_.InstallDir.empty() && ReachedThroughLink(options_.InstallDir);
    system_owned_ = SystemOwnedFolders();
  }

  void RemoveItems(const UninstallLogContents& log) {
    // Step 1: the files.
    Started(1);
    for (const std::string& key : log.Files) {
      RemoveFileKey(key);
      Advance();
    }

    // Step 2: the folders of those files.
    Started(2);
    for (const std::string& key : log.Files) {
      const std::string folder = winpath::FolderPart(key);
      Status("Removing " + folder);
      RemoveFolder(folder);
      Advance();
    }

    // Step 3: the program folders, in log order (deepest first for each entry).
    Started(3);
    for (const std::string& folder : log.Folder) {
      Status("Removing " + folder);
      RemoveFolder(folder);
    }

    // Step 4: the registry keys.
    Started(4);
    for (const std::string& key : log.Registry) RemoveRegistryKey(key);
    RemoveCreatedRegistryKeys();
  }

  // The menu entries of the desktop made for the links (in a Wine prefix), after the links.
  void RemoveMenus() {
    MenuRemoval menus = RemoveMenuEntries(options_.MenuFiles, options_.MenuFolders,
                                          DesktopPlaces::FromEnvironment(), options_.DryRun);
    for (std::string& problem : menus.Problems) report_.Problems.push_back(std::move(problem));
  }

  void Finish() {
    // The run's own files: the manifest and the problem log first, the log last, so that a walk
    // killed before this point finds its log and its manifest again.
    std::vector<std::string> own = options_.OwnFiles;
    if (!own.empty()) std::rotate(own.begin(), own.begin() + 1, own.end());
    for (const std::string& file : own) {
      // A record reached through a link (the installation folder replaced by one) is not ours.
      if (!FileExists(file) || ReachedThroughLink(file)) continue;
      if (options_.DryRun) {
        Line(RemovalVerdict::Delete, file);
        gone_.insert(NormalPath(file));
      } else if (!DeleteFile(file)) {
        Line(RemovalVerdict::Fail, file);
        NotRemoved(file);
      }
    }
    // Folders that stayed in their turn (a folder's key comes before its subfolders' keys, the
    // installation folder held the run's own files) and the folders the run created, once more,
    // deepest first, quietly.
    std::vector<std::string> folders = stayed_;
    if (options_.Owned)
      for (const std::string& folder : options_.Owned->FolderPaths) folders.push_back(folder);
    std::stable_sort(folders.begin(), folders.end(),
                     [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); });
    std::set<std::string> tried;
    for (const std::string& folder : folders) {
      const std::string normal = NormalPath(folder);
      if (!tried.insert(normal).second || gone_.count(normal) || !MayRemoveFolder(folder)) continue;
      if (!DirectoryExists(folder)) continue;
      if (options_.DryRun ? WouldBeEmpty(folder) : RemoveDir(folder)) {
        gone_.insert(normal);
        unremoved_.erase(normal);
        Line(RemovalVerdict::Remove, folder);
      } else {
        NotRemoved(folder);
      }
    }
    for (const std::string& path : not_removed_order_)
      if (unremoved_.count(NormalPath(path))) report_.NotRemoved.push_back(path);
  }

  RemovalReport& Report() { return report_; }

 private:
  void Started(int step) {
    if (!progress_) return;
    progress_->StepStarted(step);
    progress_->ProcessMessages();
  }
  void Status(const std::string& text) {
    if (!progress_) return;
    progress_->Status(text);
    progress_->ProcessMessages();
  }
  void Advance() {
    if (!progress_) return;
    progress_->Advance();
    progress_->ProcessMessages();
  }
  void Line(RemovalVerdict verdict, const std::string& path, const std::string& target = {}) {
    report_.Lines.push_back({verdict, path, target});
  }
  void NotRemoved(const std::string& path) {
    const std::string normal = NormalPath(path);
    if (unremoved_.insert(normal).second && listed_.insert(normal).second) not_removed_order_.push_back(path);
  }
  // A key the installation does not own: left as it is, and said.
  void Leave(const std::string& key, const std::string& why) {
    Line(RemovalVerdict::Leave, key, why);
    report_.Problems.push_back("left: " + key + " (" + why + ")");
  }

  bool InsideInstallDir(const std::string& path) const {
    return !options_.InstallDir.empty() && !install_dir_through_link_ &&
           IsInsideFolder(path, options_.InstallDir);
  }
  bool InShellFolder(const std::string& path) const {
    return std::any_of(shell_folders_.begin(), shell_folders_.end(),
                       [&](const std::string& folder) { return IsInsideFolder(path, folder); });
  }
  bool InSystemFolder(const std::string& full) const {
    const std::string folder = winpath::FolderPart(full);
    return std::any_of(system_folders_.begin(), system_folders_.end(),
                       [&](const std::string& system) { return IsInsideFolder(folder, system); });
  }
  bool CreatedFolder(const std::string& folder) const {
    return options_.Owned && options_.Owned->Folders.count(NormalPath(folder)) > 0;
  }
  // Where a file of the installation that is not vouched for may go to the holding folder
  // rather than stay: the installation's folder and the folders its run created.
  bool InstallationFolder(const std::string& folder) const {
    return (InsideInstallDir(folder) || CreatedFolder(folder)) && !ReachedThroughLink(folder);
  }
  bool MayRemoveFolder(const std::string& folder) const {
    if (IsSystemOwnedFolder(folder, system_owned_) || ReachedThroughLink(folder)) return false;
    if (options_.Owned) return CreatedFolder(folder) || (InsideInstallDir(folder) && !RecordsFolders());
    // Without the record: the installation's folder and what lies below it, and program
    // folders below the shell folders.
    return InsideInstallDir(folder) || (InShellFolder(folder) && !OnForeignDrive(folder));
  }
  // A manifest of an older setup records no folders: the installation's own folder is then
  // taken as made by it, as it always was.
  bool RecordsFolders() const { return options_.Owned && !options_.Owned->Folders.empty(); }

  // Whether the installation put this file here as it is now. Inside the installation's folder a
  // file of the recorded size and modification time (to the nanosecond) is taken as unchanged
  // without reading it (docs/uninstall.md); any other is hashed.
  bool Vouched(const std::string& path, int64_t size, int64_t modified = -1) const {
    return options_.Manifest && Vouched(options_.Manifest->Find(path), path, size, modified);
  }
  bool Vouched(const InstalledFiles::Record* record, const std::string& path, int64_t size,
               int64_t modified) const {
    if (record == nullptr || record->Size != size) return false;
    if (modified >= 0 && record->Modified == modified) return true;
    const std::optional<std::string> sha256 = options_.Manifest->Sha256Of(*record);
    if (!sha256) return false;
    try {
      return Sha256::OfFile(path) == *sha256;
    } catch (const PlatformError&) {
      return false;
    }
  }
  bool Listed(const std::string& path) const {
    return options_.Manifest && options_.Manifest->Find(path) != nullptr;
  }

  // The question before a file in the Windows folder; true when it may go.
  bool MayDeleteSystemFile(const std::string& key, const std::string& full) {
    if (answer_all_ || !InSystemFolder(full) || Upper(full).ends_with(".LNK")) return true;
    if (options_.DryRun) {
      // A dry run cannot know the answer: the file is counted as staying.
      Line(RemovalVerdict::Ask, key);
      return false;
    }
    PromptAnswer answer =
        prompts_ ? prompts_->AskYesNoAll(kAskSystemFilePrompt,
                                         "File Possible used by Windows.\r" + key + "\rDelete Anyway?")
                 : PromptAnswer::No;
    if (answer == PromptAnswer::All) answer_all_ = true;
    const bool yes = answer == PromptAnswer::Yes || answer == PromptAnswer::All;
    if (!yes) Line(RemovalVerdict::Skip, key);
    return yes;
  }

  void RemoveFileKey(const std::string& key) {
    const std::string full = FullForm(key);
    const std::string name = winpath::NamePart(key);
    if (full.empty()) {
      Status("Skipping " + name);
      Leave(key, "not a path");
      return;
    }
    if (own_.count(NormalPath(full))) return;  // the run's own files go last (Finish)
    const std::string folder = winpath::FolderPart(full);
    const bool inside = InsideInstallDir(full);
    if (ReachedThroughLink(folder)) {
      Status("Skipping " + name);
      Leave(key, "reached through a link");
      return;
    }
    if (!inside && OnForeignDrive(full)) {
      Status("Skipping " + name);
      Leave(key, "on a drive outside the Windows environment");
      return;
    }
    if (HasMask(winpath::NamePart(full))) {
      RemoveMaskKey(key, full, inside);
      return;
    }
    if (!FileExists(full)) {
      // Nothing stands there (a link the choices did not make, a file gone already): nothing
      // to remove and nothing left behind.
      Status("Deleteing " + name);
      Line(RemovalVerdict::Delete, key);
      return;
    }
    const std::string normal = NormalPath(full);
    // INI files the entries wrote: the run's own file goes, a file that was there before keeps
    // everything but the keys the entries wrote.
    if (options_.Owned) {
      auto ini = options_.Owned->IniFiles.find(normal);
      if (ini != options_.Owned->IniFiles.end()) {
        if (!ini->second) {
          RemoveIniKeys(key, full);
          return;
        }
        DeleteOne(key, full);
        return;
      }
    }
    const bool link = Upper(full).ends_with(".LNK");
    bool owned = false;
    if (link) {
      owned = options_.Owned ? options_.Owned->Links.count(normal) > 0 || inside
                             : (InShellFolder(full) || inside);
    } else if (options_.Manifest) {
      if (Listed(full)) {
        const std::optional<int64_t> size = FileSizeOf(full);
        if (size && Vouched(full, *size)) {
          owned = true;
        } else if (InstallationFolder(folder)) {
          Status("Skipping " + name);
          Hold(full);
          return;
        } else {
          Status("Skipping " + name);
          Leave(key, "changed since it was installed");
          return;
        }
      } else if (inside) {
        Status("Skipping " + name);
        Hold(full);
        return;
      }
    } else {
      owned = inside;
    }
    if (!owned) {
      Status("Skipping " + name);
      Leave(key, "not made by this installation");
      return;
    }
    DeleteOne(key, full);
  }

  // One file the installation owns: asked about in the Windows folder, then deleted.
  void DeleteOne(const std::string& key, const std::string& full) {
    const std::string name = winpath::NamePart(key);
    if (!MayDeleteSystemFile(key, full)) {
      Status("Skipping " + name);
      return;
    }
    Status("Deleteing " + name);
    Line(RemovalVerdict::Delete, key);
    if (!FileExists(full)) return;
    if (options_.DryRun) {
      if (GetFileAttributes(full) & faReadOnly) {
        Line(RemovalVerdict::Fail, full);
        NotRemoved(full);
      } else {
        gone_.insert(NormalPath(full));
      }
      return;
    }
    if (!DeleteFile(full)) {
      Line(RemovalVerdict::Fail, full);
      NotRemoved(full);
    }
  }

  void RemoveIniKeys(const std::string& key, const std::string& full) {
    Status("Deleteing " + winpath::NamePart(key));
    Line(RemovalVerdict::Delete, key, "keys");
    const auto keys = options_.Owned->IniKeys.find(NormalPath(full));
    if (keys == options_.Owned->IniKeys.end() || options_.DryRun) return;
    for (const auto& [section, ident] : keys->second) {
      try {
        DeleteProfileKey(full, section, ident);
      } catch (const PlatformError& e) {
        report_.Problems.push_back("not removed: " + full + " [" + section + "] " + ident + ": " + e.what());
      }
    }
  }

  void RemoveMaskKey(const std::string& key, const std::string& full, bool inside) {
    const std::string folder = winpath::FolderPart(full);
    const std::string mask = winpath::NamePart(full);
    const bool sweep = !options_.Manifest.has_value();
    if (sweep && !inside) {
      Status("Skipping " + mask);
      Leave(key, "outside the installation's folder");
      return;
    }
    // The folder is read through one handle: each file is looked at once, found in the manifest
    // by the hash of its path, and deleted from the handle, with no lookup of its path again.
    FolderScan scan;
    std::vector<FolderScan::Entry> entries;
    if (scan.Open(folder)) entries = scan.List(mask);
    // In name order, not the host's directory order: a report reads the same on every run.
    std::vector<std::pair<std::string, size_t>> order;
    order.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) order.emplace_back(Upper(entries[i].name), i);
    std::sort(order.begin(), order.end());
    // The run's own files in this folder, by their upper-cased names.
    std::string prefix = NormalPath(folder);
    if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
    std::vector<std::string> own_here;
    for (const std::string& own : own_)
      if (own.starts_with(prefix) && own.find('\\', prefix.size()) == std::string::npos)
        own_here.push_back(own.substr(prefix.size()));
    InstalledFiles::Folder manifest_folder;
    if (!sweep) manifest_folder = options_.Manifest->FolderOf(folder);
    std::vector<const FolderScan::Entry*> owned, foreign;
    for (const auto& [upper, index] : order) {
      const FolderScan::Entry& entry = entries[index];
      if (entry.directory || std::find(own_here.begin(), own_here.end(), upper) != own_here.end()) continue;
      // A link is never the installation's file: one that leads to a file is held like any file
      // the installation did not put there, one that leads to a folder or nowhere stays.
      if (entry.link) {
        if (scan.LinkToFile(entry)) foreign.push_back(&entry);
        continue;
      }
      const bool vouched = sweep || Vouched(options_.Manifest->Find(manifest_folder, entry.name),
                                            folder + entry.name, entry.size, inside ? entry.modified : -1);
      (vouched ? owned : foreign).push_back(&entry);
    }
    Status("Deleteing " + mask);
    // The question is about the installation's own files: a key that matches none asks nothing.
    if (!owned.empty() && !MayDeleteSystemFile(key, full)) {
      foreign.clear();
    } else {
      Line(RemovalVerdict::Delete, key);
      for (const FolderScan::Entry* entry : owned) {
        const std::string path = folder + entry->name;
        if (options_.DryRun) {
          if (entry->read_only) {
            Line(RemovalVerdict::Fail, path);
            NotRemoved(path);
          } else {
            gone_.insert(NormalPath(path));
          }
          continue;
        }
        if (scan.Delete(*entry)) continue;
        Line(RemovalVerdict::Fail, path);
        NotRemoved(path);
      }
    }
    if (foreign.empty()) return;
    // Files the installation did not put there: held where the folder is the installation's,
    // left alone anywhere else.
    if (InstallationFolder(folder)) {
      for (const FolderScan::Entry* entry : foreign) Hold(folder + entry->name);
      return;
    }
    Leave(key, std::to_string(foreign.size()) + (foreign.size() == 1 ? " file" : " files") +
                   " not made by this installation");
  }

  // Moves a file the installation does not vouch for into the holding folder; a file that cannot
  // be moved stays where it is and is named as not removed: it is never deleted.
  void Hold(const std::string& path) {
    const std::string full = ExpandFileName(path);
    const winpath::Parsed parsed = winpath::Parse(full);
    std::string below = std::string(1, parsed.drive ? parsed.drive : '_');
    for (size_t i = 0; i + 1 < parsed.parts.size(); ++i) below += "\\" + parsed.parts[i];
    const std::string folder = options_.HoldingFolder + below + "\\";
    const std::string name = parsed.parts.empty() ? std::string("_") : parsed.parts.back();
    std::string target = folder + name;
    if (options_.DryRun) {
      Line(RemovalVerdict::Keep, path, target);
      report_.Kept.push_back({RemovalVerdict::Keep, path, target});
      gone_.insert(NormalPath(path));
      return;
    }
    try {
      // The holding folder is written only where no link leads elsewhere.
      if (ReachedThroughLink(options_.HoldingFolder))
        throw PlatformError("a link stands in the holding folder");
      ForceDirectories(folder);
      if (ReachedThroughLink(folder)) throw PlatformError("a link stands in the holding folder");
    } catch (const PlatformError&) {
      Line(RemovalVerdict::Fail, path);
      NotRemoved(path);
      return;
    }
    // An earlier uninstall of the same title may have kept a file of this name: never replace it.
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = stem.size() == name.size() ? std::string() : name.substr(stem.size());
    for (int n = 2; FileExists(target) || DirectoryExists(target) || ReachedThroughLink(target); ++n)
      target = folder + stem + " (" + std::to_string(n) + ")" + ext;
    if (!RenameFile(path, target) && !CopyThenDelete(path, target)) {
      Line(RemovalVerdict::Fail, path);
      NotRemoved(path);
      return;
    }
    Line(RemovalVerdict::Keep, path, target);
    report_.Kept.push_back({RemovalVerdict::Keep, path, target});
  }

  // A move across drives: copy, compare, and delete the original only when the copy is whole.
  static bool CopyThenDelete(const std::string& from, const std::string& to) {
    try {
      {
        TFileStream in(from, fmOpenRead);
        TFileStream out(to, fmCreate);
        std::vector<uint8_t> buffer(65536);
        for (int32_t n; (n = in.Read(buffer.data(), static_cast<int32_t>(buffer.size()))) > 0;)
          if (out.Write(buffer.data(), n) != n) throw PlatformError("short write");
      }
      if (Sha256::OfFile(from) != Sha256::OfFile(to)) throw PlatformError("copy differs");
    } catch (const PlatformError&) {
      DeleteFile(to);
      return false;
    }
    if (DeleteFile(from)) return true;
    DeleteFile(to);  // the original stays where it was; one copy is enough
    return false;
  }

  void RemoveFolder(const std::string& folder) {
    if (!MayRemoveFolder(folder)) {
      Line(RemovalVerdict::Stay, folder);
      return;
    }
    if (options_.DryRun) {
      if (!DirectoryExists(folder)) {
        Line(RemovalVerdict::Stay, folder);
        return;
      }
      if (!gone_.count(NormalPath(folder)) && WouldBeEmpty(folder)) {
        gone_.insert(NormalPath(folder));
        Line(RemovalVerdict::Remove, folder);
      } else {
        Line(RemovalVerdict::Stay, folder);
        Stayed(folder);
      }
      return;
    }
    if (RemoveDir(folder)) {
      Line(RemovalVerdict::Remove, folder);
      return;
    }
    Line(RemovalVerdict::Stay, folder);
    if (DirectoryExists(folder)) Stayed(folder);
  }

  void Stayed(const std::string& folder) {
    if (stayed_set_.insert(NormalPath(folder)).second) stayed_.push_back(folder);
  }

  bool WouldBeEmpty(const std::string& folder) const {
    std::vector<FindEntry> entries;
    try {
      entries = FindFiles(winpath::WithTrailingBackslash(folder) + "*", faAnyFile);
    } catch (const PlatformError&) {
      return false;
    }
    return std::all_of(entries.begin(), entries.end(), [&](const FindEntry& e) {
      return gone_.count(NormalPath(winpath::WithTrailingBackslash(folder) + e.name)) > 0;
    });
  }

  // A logged registry key: deleted with its subkeys when the run made it (or, without a
  // record, when it is no key of the system's own); of a key that was there before only the
  // values the entries wrote go.
  void RemoveRegistryKey(const std::string& text) {
    LoggedRegistryKey key;
    if (!ParseLoggedRegistryKey(text, key)) return;  // names no key below its first name
    const std::string identity = RegistryIdentity(key.Root, key.Path);
    if (IsProtectedRegistryKey(key.Path)) {
      Leave(text, "a key of the system's own");
      return;
    }
    bool whole = true;
    if (options_.Owned) {
      auto it = options_.Owned->RegistryKeys.find(identity);
      if (it == options_.Owned->RegistryKeys.end()) {
        Leave(text, "not made by this installation");
        return;
      }
      whole = it->second;
    }
    Line(RemovalVerdict::DeleteKey, text, whole ? std::string() : "values");
    deleted_keys_.insert(identity);
    if (options_.DryRun) return;
    try {
      if (whole) {
        TRegistry(key.Root).DeleteKey("\\" + key.Path);
        return;
      }
      TRegistry reg(key.Root);
      if (!reg.OpenKey("\\" + key.Path, false)) return;
      auto values = options_.Owned->RegistryValues.find(identity);
      if (values != options_.Owned->RegistryValues.end())
        for (const std::string& name : values->second) reg.DeleteValue(name);
    } catch (const PlatformError& e) {
      report_.Problems.push_back("registry key not removed: " + text + ": " + e.what());
    }
  }

  // The keys the run made on the way to its entries' keys (Software\Maker for
  // Software\Maker\Tool): they go when nothing is left in them, deepest first.
  void RemoveCreatedRegistryKeys() {
    if (!options_.Owned || options_.DryRun) return;
    std::vector<std::string> keys = options_.Owned->RegistryKeyPaths;
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
      return std::count(a.begin(), a.end(), '\\') > std::count(b.begin(), b.end(), '\\');
    });
    for (const std::string& text : keys) {
      Hive hive;
      std::string path;
      if (!SplitRecordedKey(text, hive, path) || IsProtectedRegistryKey(path)) continue;
      const std::string identity = RegistryIdentity(hive, path);
      if (!options_.Owned->RegistryKeys.at(identity) || deleted_keys_.count(identity)) continue;
      try {
        TRegistry reg(hive);
        if (!reg.OpenKey("\\" + path, false)) continue;
        if (reg.GetKeyNames().empty() && reg.GetValueNames().empty()) {
          reg.CloseKey();
          reg.DeleteKey("\\" + path);
        }
      } catch (const PlatformError& e) {
        report_.Problems.push_back("registry key not removed: " + text + ": " + e.what());
      }
    }
  }

  RemovalOptions options_;
  Prompts* prompts_;
  RemovalProgress* progress_;
  bool answer_all_ = false;
  bool install_dir_through_link_ = false;
  std::vector<std::string> system_folders_;
  std::vector<std::string> shell_folders_;
  std::vector<std::string> system_owned_;
  std::set<std::string> own_;
  std::set<std::string> gone_;       // a dry run: what would be gone by now
  std::set<std::string> listed_;     // NotRemoved, normal
  std::set<std::string> unremoved_;  // still there at the end
  std::vector<std::string> not_removed_order_;
  std::vector<std::string> stayed_;  // folders not removed in their turn, in order, each once
  std::set<std::string> stayed_set_;
  std::set<std::string> deleted_keys_;
  RemovalReport report_;
};

LoggedRemoval::LoggedRemoval(RemovalOptions options, Prompts* prompts, RemovalProgress* progress)
    : walk_(std::make_unique<Walk>(std::move(options), prompts, progress)) {}
LoggedRemoval::~LoggedRemoval() = default;
void LoggedRemoval::RemoveItems(const UninstallLogContents& log) {
  walk_->RemoveItems(log);
  walk_->RemoveMenus();
}
void LoggedRemoval::Finish() {
  walk_->Finish();
}
RemovalReport& LoggedRemoval::Report() {
  return walk_->Report();
}

const char* VerdictName(RemovalVerdict verdict) {
  switch (verdict) {
    case RemovalVerdict::Delete: return "delete";
    case RemovalVerdict::Ask: return "ask";
    case RemovalVerdict::Skip: return "skip";
    case RemovalVerdict::Keep: return "keep";
    case RemovalVerdict::Remove: return "remove";
    case RemovalVerdict::Stay: return "stay";
    case RemovalVerdict::Fail: return "not removed";
    case RemovalVerdict::DeleteKey: return "delete key";
    case RemovalVerdict::Leave: return "leave";
  }
  return "";
}

std::vector<std::string> SystemFolders() {
  const std::string windows = GetWindowsDirectory();
  return {windows + "\\", windows + "\\System\\", windows + "\\System32\\", windows + "\\Fonts\\"};
}

RemovalReport RemoveLoggedItems(const UninstallLogContents& log, const RemovalOptions& options,
                                Prompts* prompts, RemovalProgress* progress) {
  LoggedRemoval removal(options, prompts, progress);
  removal.RemoveItems(log);
  removal.Finish();
  return std::move(removal.Report());
}

RemovalOptions OptionsForLog(const std::string& log_file, const std::string& title) {
  RemovalOptions options;
  options.InstallDir = winpath::FolderPart(log_file);
  const std::string manifest = options.InstallDir + kInstallManifestName;
  // No manifest (an installation by an older setup): the installation's folder is swept as it
  // always was, and nothing outside it is taken as the installation's.
  if (FileExists(manifest) && !ReachedThroughLink(manifest)) {
    InstallRecord record;
    try {
      options.Manifest = InstalledFiles::Read(manifest, record);
    } catch (const PlatformError&) {
      // A manifest that cannot be read vouches for nothing: every file goes to the holding folder.
      options.Manifest = InstalledFiles(manifest);
      record = {};
    }
    // A manifest of an older setup lists only files: what else the installation made is then
    // known as it always was (its folder, links in the shell folders, its registry keys).
    options.MenuFiles = record.MenuFiles;
    options.MenuFolders = record.MenuFolders;
    if (!record.Folders.empty() || !record.Links.empty() || !record.IniFiles.empty() ||
        !record.RegistryKeys.empty())
      options.Owned = OwnedOf(record);
  }
  std::string name = title;
  try {
    if (name.empty()) name = ReadUninstallLog(log_file).Title;
  } catch (const PlatformError&) {
  }
  options.HoldingFolder = GetWindowsDirectory() + "\\Temp\\tavora-kept\\" + FolderNameOf(name) + "\\";
  // The run's own record beside the log: the log (deleted last), the manifest and the
  // installation's problem log.
  options.OwnFiles = {log_file, manifest, options.InstallDir + kInstallJournalName};
  return options;
}

RemovalReport RemoveInstallation(const std::string& log_file, bool no_questions, bool dry_run,
                                 Prompts* prompts, RemovalProgress* progress) {
  UninstallLogContents log;
  try {
    log = ReadUninstallLog(log_file);
  } catch (const PlatformError&) {
    return {};
  }
  RemovalOptions options = OptionsForLog(log_file, log.Title);
  options.NoQuestions = no_questions;
  options.DryRun = dry_run;
  return RemoveLoggedItems(log, options, prompts, progress);
}

}  // namespace tavora
