#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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

// One file the installation copied, as its manifest records it.
struct InstalledFile {
  int64_t Size = 0;
  std::string Sha256;  // lower-case hex
};
// Upper-cased full Windows path -> the file as installed.
using InstalledFiles = std::unordered_map<std::string, InstalledFile>;

struct RemovalOptions {
  // Answer All from the start: no question is asked, every file is deleted.
  bool NoQuestions = false;
  // Walk and report, deleting, moving and removing nothing.
  bool DryRun = false;
  // The files the installation copied. With them a "folder\*.*" key deletes only the files the
  // installation put there unchanged, and moves every other file into HoldingFolder: a file the
  // user saved there, or an installed file that was changed since. Without them (no manifest)
  // such a key deletes every file in its folder.
  std::optional<InstalledFiles> Manifest;
  // Where such files go, their full path kept below it ("C\Apps\Tool\notes.txt"); ends in "\".
  std::string HoldingFolder;
  // Files of the run itself (the log, the manifest): deleted although no manifest lists them.
  std::vector<std::string> OwnFiles;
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
};

const char* VerdictName(RemovalVerdict verdict);

struct RemovalLine {
  RemovalVerdict Verdict;
  std::string Path;
  std::string Target;  // Keep: the path in the holding folder
};

struct RemovalReport {
  std::vector<RemovalLine> Lines;  // per key and per file moved or left, in walk order
  // Moved into the holding folder, "from" and "to".
  std::vector<RemovalLine> Kept;
  // What the walk meant to remove but could not (in use, read-only, folder not empty), each
  // once; folders of the system's own (Windows, its System folders, shell folders) are not
  // counted: they were never the installation's.
  std::vector<std::string> NotRemoved;
};

// How the walk shows itself; every call is optional. RemoveClick turns these into the page's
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

// Steps 1 to 4 over log. Every failure is passed over and shows in the report. prompts may be
// null when options.NoQuestions or options.DryRun is set (a question then answers No).
RemovalReport RemoveLoggedItems(const UninstallLogContents& log, const RemovalOptions& options,
                                Prompts* prompts = nullptr, RemovalProgress* progress = nullptr);

// The options for the installation whose log is log_file: its manifest "install.manifest" beside
// the log when there is one, the holding folder C:\WINDOWS\Temp\tavora-kept\<title>\ (title:
// the log's own when empty), the log and the manifest as the run's own files.
RemovalOptions OptionsForLog(const std::string& log_file, const std::string& title);

// Reads log_file and removes what it lists with OptionsForLog plus no_questions and dry_run. The
// uninstall registration is not touched (DeleteUninstallRegistration). This is what undoing a
// cancelled or failed installation calls, with no_questions = true.
RemovalReport RemoveInstallation(const std::string& log_file, bool no_questions, bool dry_run = false,
                                 Prompts* prompts = nullptr, RemovalProgress* progress = nullptr);

}  // namespace tavora
