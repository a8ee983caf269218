#include "engine/LoggedRemoval.h"

#include <algorithm>
#include <set>

#include "engine/FileRoutines.h"
#include "engine/IniRegEntries.h"
#include "engine/InstallManifest.h"
#include "engine/Shortcuts.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/Prompts.h"
#include "platform/Sha256.h"
#include "platform/Stream.h"
#include "platform/WinPath.h"

namespace tavora {

namespace {

std::string Upper(std::string_view text) {
  return winpath::ToUpper(text);
}

// The full form of a path, upper-cased and without a trailing backslash: the one spelling two
// paths are compared in.
std::string Canonical(std::string_view path) {
  try {
    return Upper(ExpandFileName(path));
  } catch (const PlatformError&) {
    return Upper(path);
  }
}

// Folders that belong to the system, not to any installation: the Windows folder with its
// System, System32, Fonts and Temp folders, the shell folders the links go into, and drive roots.
// The folder step tries the folders of link keys too (the Desktop, the Start Menu); an empty
// Desktop must not vanish with the last link on it.
class SystemOwnedFolders {
 public:
  SystemOwnedFolders() {
    const std::string windows = GetWindowsDirectory();
    for (const char* sub : {"", "\\System", "\\System32", "\\Fonts", "\\Temp"}) Add(windows + sub);
    try {
      for (int kind : {sfDesktop, sfPrograms, sfStartMenu, sfStartup}) Add(GetShellFolder(kind));
      Add(QuickLaunchFolder());
    } catch (const PlatformError&) {
      // A damaged hive names no shell folder; the Windows folders above still stand guard.
    }
  }
  bool Contains(std::string_view folder) const {
    const std::string canonical = Canonical(folder);
    return canonical.size() <= 3 || folders_.count(canonical) > 0;  // "C:\" and shorter: a root
  }

 private:
  void Add(const std::string& folder) { folders_.insert(Canonical(folder)); }
  std::set<std::string> folders_;
};

std::optional<InstalledFiles> ReadManifest(const std::string& file) {
  // No manifest (an installation by an older setup): the folder keys sweep as they always did.
  if (!FileExists(file)) return std::nullopt;
  InstalledFiles files;
  try {
    for (const ManifestEntry& entry : ReadInstallManifest(file))
      files[Canonical(entry.Path)] = {static_cast<int64_t>(entry.Size), entry.Sha256};
  } catch (const PlatformError&) {
    // A manifest that cannot be read vouches for no file: every file goes to the holding folder.
  }
  return files;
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
  if (!winpath::IsValidName(name)) name = "_" + name;
  return name;
}

class Walk {
 public:
  Walk(const RemovalOptions& options, Prompts* prompts, RemovalProgress* progress)
      : options_(options), prompts_(prompts), progress_(progress) {
    for (const std::string& own : options.OwnFiles) own_.insert(Canonical(own));
    answer_all_ = options.NoQuestions;
  }

  RemovalReport Run(const UninstallLogContents& log) {
    const std::vector<std::string> system_folders = SystemFolders();
    std::vector<std::string> upper_system;
    for (const std::string& folder : system_folders) upper_system.push_back(Upper(folder));

    // Step 1: the files.
    Started(1);
    for (const std::string& key : log.Files) {
      const std::string upper = Upper(key);
      const bool asks = upper.find(".LNK") == std::string::npos &&
                        std::any_of(upper_system.begin(), upper_system.end(),
                                    [&](const std::string& f) { return upper.find(f) != std::string::npos; });
      bool remove = true;
      if (asks && !answer_all_) {
        if (options_.DryRun) {
          Line(RemovalVerdict::Ask, key);
          remove = false;
          // A dry run cannot know the answer: the file is counted as staying.
        } else {
          PromptAnswer answer =
              prompts_ ? prompts_->AskYesNoAll(kAskSystemFilePrompt,
                                               "File Possible used by Windows.\r" + key + "\rDelete Anyway?")
                       : PromptAnswer::No;
          if (answer == PromptAnswer::All) answer_all_ = true;
          remove = answer == PromptAnswer::Yes || answer == PromptAnswer::All;
          if (!remove) Line(RemovalVerdict::Skip, key);
        }
      }
      const std::string name = winpath::NamePart(key);
      if (remove) {
        Status("Deleteing " + name);
        Line(RemovalVerdict::Delete, key);
        DeleteFiles(winpath::FolderPart(key), name);
      } else {
        Status("Skipping " + name);
      }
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

    // A folder stays in its turn when a subfolder of it is removed later (the installation
    // folder's key comes before those of its subfolders): once more, deepest first, quietly.
    std::stable_sort(stayed_.begin(), stayed_.end(),
                     [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); });
    for (const std::string& folder : stayed_) {
      if (options_.DryRun ? DirectoryExists(folder) && !gone_.count(Canonical(folder)) && WouldBeEmpty(folder)
                          : RemoveDir(folder)) {
        gone_.insert(Canonical(folder));
        Line(RemovalVerdict::Remove, folder);
      } else if (DirectoryExists(folder)) {
        NotRemoved(folder);
      }
    }

    // Step 4: the registry keys.
    Started(4);
    for (const std::string& key : log.Registry) {
      Line(RemovalVerdict::DeleteKey, key);
      if (!options_.DryRun) DeleteRegistrySection(key);
    }
    return std::move(report_);
  }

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
    if (listed_.insert(Canonical(path)).second) report_.NotRemoved.push_back(path);
  }

  // Whether the installation put this file here as it is now.
  bool Vouched(const std::string& path, const FindEntry& entry) const {
    const std::string canonical = Canonical(path);
    if (own_.count(canonical)) return true;
    auto it = options_.Manifest->find(canonical);
    if (it == options_.Manifest->end() || it->second.Size != entry.size) return false;
    try {
      return Sha256::OfFile(path) == it->second.Sha256;
    } catch (const PlatformError&) {
      return false;
    }
  }

  void DeleteFiles(const std::string& folder, const std::string& mask) {
    const bool sweep = options_.Manifest.has_value() && mask == "*.*";
    if (!options_.DryRun && !sweep) {
      DeleteMatchingFiles(folder, mask);
    }
    std::vector<FindEntry> entries;
    try {
      entries = FindFiles(folder + mask, faAnyFile);
    } catch (const PlatformError&) {
    }
    // In name order, not the host's directory order: a report reads the same on every run.
    std::sort(entries.begin(), entries.end(),
              [](const FindEntry& a, const FindEntry& b) { return Upper(a.name) < Upper(b.name); });
    for (const FindEntry& entry : entries) {
      if (entry.attributes & faDirectory) continue;
      const std::string path = folder + entry.name;
      if (sweep && !Vouched(path, entry)) {
        Hold(path);
        continue;
      }
      if (options_.DryRun) {
        if (entry.attributes & faReadOnly) {
          Line(RemovalVerdict::Fail, path);
          NotRemoved(path);
        } else {
          gone_.insert(Canonical(path));
        }
        continue;
      }
      // Without the sweep DeleteMatchingFiles has run: what is found now stayed.
      if (sweep && DeleteFile(path)) continue;
      Line(RemovalVerdict::Fail, path);
      NotRemoved(path);
    }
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
      gone_.insert(Canonical(path));
      return;
    }
    try {
      ForceDirectories(folder);
    } catch (const PlatformError&) {
      Line(RemovalVerdict::Fail, path);
      NotRemoved(path);
      return;
    }
    // An earlier uninstall of the same title may have kept a file of this name: never replace it.
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = stem.size() == name.size() ? std::string() : name.substr(stem.size());
    for (int n = 2; FileExists(target) || DirectoryExists(target); ++n)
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
    if (system_.Contains(folder)) {
      Line(RemovalVerdict::Stay, folder);
      return;
    }
    if (options_.DryRun) {
      if (!DirectoryExists(folder)) {
        Line(RemovalVerdict::Stay, folder);
        return;
      }
      if (!gone_.count(Canonical(folder)) && WouldBeEmpty(folder)) {
        gone_.insert(Canonical(folder));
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
    if (stayed_set_.insert(Canonical(folder)).second) stayed_.push_back(folder);
  }
  static size_t Depth(const std::string& folder) {
    const std::string full = winpath::WithTrailingBackslash(folder);
    return static_cast<size_t>(std::count(full.begin(), full.end(), '\\'));
  }

  bool WouldBeEmpty(const std::string& folder) const {
    std::vector<FindEntry> entries;
    try {
      entries = FindFiles(winpath::WithTrailingBackslash(folder) + "*", faAnyFile);
    } catch (const PlatformError&) {
      return false;
    }
    return std::all_of(entries.begin(), entries.end(), [&](const FindEntry& e) {
      return gone_.count(Canonical(winpath::WithTrailingBackslash(folder) + e.name)) > 0;
    });
  }

  const RemovalOptions& options_;
  Prompts* prompts_;
  RemovalProgress* progress_;
  bool answer_all_ = false;
  SystemOwnedFolders system_;
  std::set<std::string> own_;
  std::set<std::string> gone_;       // a dry run: what would be gone by now
  std::set<std::string> listed_;     // NotRemoved, canonical
  std::vector<std::string> stayed_;  // folders not removed in their turn, in order, each once
  std::set<std::string> stayed_set_;
  RemovalReport report_;
};

}  // namespace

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
  }
  return "";
}

std::vector<std::string> SystemFolders() {
  const std::string windows = GetWindowsDirectory();
  return {windows + "\\", windows + "\\System\\", windows + "\\System32\\", windows + "\\Fonts\\"};
}

RemovalReport RemoveLoggedItems(const UninstallLogContents& log, const RemovalOptions& options,
                                Prompts* prompts, RemovalProgress* progress) {
  return Walk(options, prompts, progress).Run(log);
}

RemovalOptions OptionsForLog(const std::string& log_file, const std::string& title) {
  RemovalOptions options;
  const std::string manifest = winpath::FolderPart(log_file) + "install.manifest";
  options.Manifest = ReadManifest(manifest);
  std::string name = title;
  try {
    if (name.empty()) name = ReadUninstallLog(log_file).Title;
  } catch (const PlatformError&) {
  }
  options.HoldingFolder = GetWindowsDirectory() + "\\Temp\\tavora-kept\\" + FolderNameOf(name) + "\\";
  // The run's own record beside the log: the log, the manifest and the installation's problem log.
  options.OwnFiles = {log_file, manifest, winpath::FolderPart(log_file) + "install.log"};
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
