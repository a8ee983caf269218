#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/InstallManifest.h"
#include "engine/ManifestTable.h"
#include "engine/UninstallLog.h"

namespace tavora {

class Prompts;

// Removal of what an uninstall log lists, in the uninstaller's four steps: the files of "Files",
// the folders of those files, the program folders of "Folder", the registry keys of "Registry".
// The uninstaller page (UninstallRun.h) drives it with its lamps and questions; an installation
// that is undone drives it without questions; a dry run walks it without touching anything.

// The id of the one question of the walk: "File Possible used by Windows." before a file inside
// the Windows folder. Yes deletes, No skips, All deletes this and every later one unasked.
inline constexpr const char* kAskSystemFilePrompt = "uninstall.delete-system-file";

// The id of the message that lists what an uninstall left behind.
inline constexpr const char* kLeftBehindPrompt = "uninstall.left-behind";

// What else the installation made, from its manifest's tagged lines; every path and key in the
// normal spelling of Ownership.h (NormalPath; registry keys upper-cased).
struct OwnedItems {
  std::set<std::string> Folders;
  std::set<std::string> Links;
  std::map<std::string, bool> IniFiles;                                             // -> created by the run
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> IniKeys;  // file -> section, key
  std::map<std::string, bool> RegistryKeys;                                         // -> created by the run
  std::map<std::string, std::vector<std::string>> RegistryValues;                   // key -> value names
  // The folders in their recorded spelling, for removal.
  std::vector<std::string> FolderPaths;
  std::vector<std::string> RegistryKeyPaths;
};

struct RemovalOptions {
  // Answer All from the start: no question is asked, every file is deleted.
  bool NoQuestions = false;
  // Walk and report, deleting, moving and removing nothing.
  bool DryRun = false;
  // The installation's own folder (the folder of its log), ending in a backslash. A key inside
  // it is the installation's; a key outside it only when the manifest vouches for it.
  std::string InstallDir;
  // The files the installation copied. With them a "folder\*.*" key deletes only the files the
  // installation put there unchanged, and moves every other file of a folder of the installation
  // into HoldingFolder: a file the user saved there, or an installed file that was changed since.
  // Without them (no manifest) such a key deletes every file in its folder inside InstallDir.
  std::optional<InstalledFiles> Manifest;
  // The rest of what the installation made, when its manifest records it (Owned is then set):
  // folders, links, INI files and keys, registry keys and values. Without it the walk knows
  // only InstallDir, and links in the shell folders, as the installation's.
  std::optional<OwnedItems> Owned;
  // Where such files go, their full path kept below it ("C\Apps\Tool\notes.txt"); ends in "\".
  std::string HoldingFolder;
  // Files of the run itself (the log, the manifest): deleted although no manifest lists them,
  // and only by Finish, the log (the first of them) last of all.
  std::vector<std::string> OwnFiles;
  // The menu entries made for the installation's links in a Wine prefix (manifest lines
  // menufile, menufolder): removed after the links (RemoveMenuEntries).
  std::vector<MenuFile> MenuFiles;
  std::vector<std::string> MenuFolders;
};

// What the walk did, or in a dry run would do, in order.
enum class RemovalVerdict {
  Delete,     // a file key whose files are deleted (a dry run: would be), or one such file
  Ask,        // a dry run: a file key that would be asked about
  Skip,       // a file key the user answered No for
  Keep,       // a file moved into the holding folder (Target says where)
  Remove,     // a folder removed (a dry run: would be, being empty by then)
  Stay,       // a folder that stays: not empty, missing, or one of the system's own folders
  Fail,       // a file or folder the walk meant to remove that is still there
  DeleteKey,  // a registry key deleted (a dry run: would be)
  Leave,      // a key the installation does not own, left as it is (Target says why)
};

const char* VerdictName(RemovalVerdict verdict);

struct RemovalLine {
  RemovalVerdict Verdict;
  std::string Path;
  std::string Target;  // Keep: the path in the holding folder; Leave: the reason
};

struct RemovalReport {
  std::vector<RemovalLine> Lines;  // per key and per file moved or left, in walk order
  // Moved into the holding folder, "from" and "to".
  std::vector<RemovalLine> Kept;
  // What the walk meant to remove but could not (in use, read-only, folder not empty), each
  // once; folders of the system's own (Windows, its System folders, shell folders) are not
  // counted: they were never the installation's.
  std::vector<std::string> NotRemoved;
  // Everything else that went wrong or was refused, one line each: a key the installation does
  // not own ("left: KEY (why)"), a log without file keys, a registry key or a registration that
  // could not be deleted.
  std::vector<std::string> Problems;
};

// How the walk shows itself; every call is optional. UninstallFromLog turns these into the page's
// captions, lamps and progress bar.
class RemovalProgress {
 public:
  virtual ~RemovalProgress() = default;
  virtual void StepStarted(int /*step 1..4*/) {}
  virtual void Status(const std::string& /*text*/) {}
  virtual void Advance() {}
  virtual void ProcessMessages() {}
};

// The Windows folder followed by "\", "\System\", "\System32\" and "\Fonts\": a "Files" key
// inside any of them (other than a link) is asked about.
std::vector<std::string> SystemFolders();

// The walk over one log. RemoveItems runs steps 1 to 4; Finish then deletes the run's own files
// (OwnFiles, the log last of all) and the folders that only they kept, so a walk killed at any
// point can be run again from the same log and finishes the job. Every failure is passed over
// and shows in the report. prompts may be null when options.NoQuestions or options.DryRun is
// set (a question then answers No).
class LoggedRemoval {
 public:
  LoggedRemoval(RemovalOptions options, Prompts* prompts = nullptr, RemovalProgress* progress = nullptr);
  ~LoggedRemoval();
  LoggedRemoval(const LoggedRemoval&) = delete;
  LoggedRemoval& operator=(const LoggedRemoval&) = delete;

  void RemoveItems(const UninstallLogContents& log);
  void Finish();
  RemovalReport& Report();

 private:
  class Walk;
  std::unique_ptr<Walk> walk_;
};

// RemoveItems and Finish in one.
RemovalReport RemoveLoggedItems(const UninstallLogContents& log, const RemovalOptions& options,
                                Prompts* prompts = nullptr, RemovalProgress* progress = nullptr);

// The options for the installation whose log is log_file: its folder as InstallDir, its
// manifest "install.manifest" beside the log when there is one, the holding folder
// C:\WINDOWS\Temp\tavora-kept\<title>\ (title: the log's own when empty), the log, the manifest
// and install.log as the run's own files.
RemovalOptions OptionsForLog(const std::string& log_file, const std::string& title);

// Reads log_file and removes what it lists with OptionsForLog plus no_questions and dry_run. The
// uninstall registration is not touched (DeleteUninstallRegistration). This is what undoing a
// cancelled or failed installation calls, with no_questions = true.
RemovalReport RemoveInstallation(const std::string& log_file, bool no_questions, bool dry_run = false,
                                 Prompts* prompts = nullptr, RemovalProgress* progress = nullptr);

}  // namespace tavora
