// tavora uninstall and tavora installed: registered installations listed and removed without a
// screen, through the setup session in uninstall mode and the uninstall engine.
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/InstallManifest.h"
#include "engine/InstallRun.h"
#include "engine/InstallStages.h"
#include "engine/LoggedRemoval.h"
#include "engine/Ownership.h"
#include "engine/RunMode.h"
#include "engine/UninstallLog.h"
#include "engine/UninstallRegistration.h"
#include "engine/UninstallRun.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/HiveStore.h"
#include "platform/PlatformError.h"
#include "platform/Registry.h"
#include "platform/WinPath.h"
#include "tools/AnsweringPrompts.h"
#include "tools/Command.h"
#include "tools/ConsoleViews.h"
#include "tools/Plural.h"
#include "tools/TerminalPrompts.h"
#include "tools/TextOutput.h"
#include "tools/Unattended.h"

namespace tavora::tools {
namespace {

struct UninstallOptions : UnattendedOptions {
  std::string title;  // as typed; Title() is the Windows-1252 title the registration names
  bool dry_run = false;
  std::string Title() const { return AnsiArgument(title, "TITLE"); }
};

nlohmann::json LineJson(const RemovalLine& line) {
  nlohmann::json item = {{"verdict", VerdictName(line.Verdict)}, {"path", line.Path}};
  if (!line.Target.empty()) item["target"] = line.Target;
  return item;
}

// What a dry run prints: each path once, in the order the walk meets it, either removed or kept
// with the reason. A file key's mask stands for the files it matches now (less those that would
// be moved aside); a folder the walk would try but that does not exist is no part of the plan. A
// folder the walk finds full in step 2 of a dry run (nothing was deleted) but removes later
// counts as removed.
std::vector<std::pair<std::string, std::string>> DryRunPlan(const RemovalReport& report) {
  std::vector<std::string> order;
  std::map<std::string, std::pair<std::string, std::string>> plan;  // normal path -> path, reason
  std::set<std::string> moved;
  for (const RemovalLine& line : report.Kept) moved.insert(NormalPath(line.Path));
  // A folder is named with and without its backslash by the walk's steps; it is one path.
  auto note = [&](const std::string& path, const std::string& reason, bool folder = false) {
    const std::string key = NormalPath(path) + (folder ? "\\" : "");
    auto it = plan.find(key);
    if (it == plan.end()) {
      order.push_back(key);
      plan[key] = {path, reason};
    } else if (reason.empty()) {
      it->second.second.clear();  // removed after all
    }
  };
  for (const RemovalLine& line : report.Lines) {
    const std::string name = winpath::NamePart(line.Path);
    switch (line.Verdict) {
      case RemovalVerdict::Delete:
        if (name.find_first_of("*?") == std::string::npos) {
          note(line.Path, "");
          break;
        }
        for (const FindEntry& file : FindFiles(line.Path, faAnyFile)) {
          const std::string path = winpath::FolderPart(line.Path) + file.name;
          if ((file.attributes & faDirectory) == 0 && moved.count(NormalPath(path)) == 0) note(path, "");
        }
        break;
      case RemovalVerdict::Remove: note(line.Path, "", true); break;
      case RemovalVerdict::DeleteKey: note(line.Path, ""); break;
      case RemovalVerdict::Ask:
        note(line.Path,
             "in the Windows folder: asked about first, kept when the answer is No (--yes-all removes it)");
        break;
      case RemovalVerdict::Skip: note(line.Path, "answered No"); break;
      case RemovalVerdict::Keep:
        note(line.Path,
             "not as installed (changed since, or not the installation's): moved to " + line.Target);
        break;
      case RemovalVerdict::Stay:
        if (!DirectoryExists(line.Path)) break;
        note(line.Path,
             IsSystemOwnedFolder(line.Path) ? "a folder of the system"
                                            : "holds what is not the installation's",
             true);
        break;
      case RemovalVerdict::Leave: note(line.Path, line.Target); break;
      case RemovalVerdict::Fail: note(line.Path, "cannot be removed"); break;
    }
  }
  std::vector<std::pair<std::string, std::string>> lines;
  for (const std::string& key : order) lines.push_back(plan[key]);
  return lines;
}

void UninstallBody(const UninstallOptions& o, nlohmann::json& result) {
  const std::optional<PromptAnswer> answer = StartUnattended(o);
  const std::string title = o.Title();
  result["title"] = title;
  const std::string folder = RegisteredFolderInAnyView(title, o.registry_view);
  if (folder.empty()) {
    result["error"] = "No installation is registered as \"" + title + "\" (tavora installed lists them)";
    EndRun(o.json, result, kExitFailed, result["error"].get<std::string>());
  }
  result["folder"] = folder;

  // A dry run prints its plan and nothing else.
  ConsoleProgress progress(ConsoleProgress::ModeFor(o.quiet || o.dry_run), "");
  ConsoleViews views(progress);
  // Without a terminal nothing is asked: a question is answered No and its key is skipped.
  TerminalPrompts terminal(o.batch);
  terminal.SetBeforeAsking([&progress] { progress.Finish(); });
  AnsweringPrompts prompts(terminal, answer, false);

  // The session as setup TITLE starts it: into the registered folder, in uninstall mode.
  SetupState state;
  SetupSession session(state);
  session.StartUp({title});
  session.Attach(views.Views(prompts));
  std::optional<RemovalReport> report;
  std::string refusal;
  // The title's lock and the registry checked before anything is removed (InstallStages.h).
  AttachUninstallStage(
      session,
      [&report](SetupSession& s) {
        report = UninstallFromLog(s.UninstallDir(), s.UninstallTitle(), *s.Views().Uninstaller, s.Questions(),
                                  std::cerr);
      },
      [&refusal](const std::string& why) { refusal = why; });
  session.Show();
  const std::string log_file = session.UninstallDir() + kUninstallLogName;
  const bool have_log = FileExists(log_file);
  if (o.dry_run) {
    // The same walk, touching nothing; the registration stays.
    if (have_log) report = RemoveInstallation(log_file, answer == PromptAnswer::All, true, &prompts, nullptr);
  } else {
    session.Remove();
  }
  progress.Finish();
  if (!refusal.empty()) {
    std::string hive_message;
    NoteDamagedHive(result, hive_message);
    result["error"] = refusal;
    EndRun(o.json, result, kExitFailed, refusal);
  }

  nlohmann::json removed = nlohmann::json::array(), stayed = nlohmann::json::array(),
                 skipped = nlohmann::json::array(), kept = nlohmann::json::array(),
                 problems = nlohmann::json::array();
  if (!have_log && o.dry_run) problems.push_back("no uninstall log " + log_file + ": nothing was removed");
  if (report) {
    for (const RemovalLine& line : report->Lines) {
      if (line.Verdict == RemovalVerdict::Skip)
        skipped.push_back(line.Path);
      else if (line.Verdict == RemovalVerdict::Stay)
        stayed.push_back(line.Path);
      else if (line.Verdict != RemovalVerdict::Keep && line.Verdict != RemovalVerdict::Fail &&
               line.Verdict != RemovalVerdict::Leave)
        removed.push_back(LineJson(line));
    }
    for (const RemovalLine& line : report->Kept) kept.push_back(LineJson(line));
    // A dry run deletes no file, so the folders that hold them could not go either: that is
    // no problem of the installation.
    if (!o.dry_run)
      for (const std::string& path : report->NotRemoved) problems.push_back("not removed: " + path);
    for (const std::string& problem : report->Problems) problems.push_back(problem);
  }
  for (const auto& path : skipped) problems.push_back("skipped: " + path.get<std::string>());
  result["removed"] = removed;
  result["stayed"] = stayed;
  result["skipped"] = skipped;
  result["kept"] = kept;
  result["problems"] = problems;

  if (!o.json && !o.quiet) {
    if (o.dry_run && report)
      for (const auto& [path, reason] : DryRunPlan(*report))
        std::cout << (reason.empty() ? "remove\t" + TerminalText(path)
                                     : "keep\t" + TerminalText(path) + "\t" + TerminalText(reason))
                  << "\n";
    if (!o.dry_run)
      for (const RemovalLine& line : report ? report->Kept : std::vector<RemovalLine>{})
        std::cout << "kept: " << TerminalText(line.Path) << " -> " << TerminalText(line.Target) << "\n";
    std::cout << (o.dry_run ? "Would remove " : "Removed ") << TerminalText(title) << " from "
              << TerminalText(folder) << "\n";
  }
  if (!problems.empty()) EndWithProblems(o.json, result, problems.get<std::vector<std::string>>());
  EndRun(o.json, result, kExitDone, "");
}

void RunUninstallCommand(const UninstallOptions& o) {
  nlohmann::json result = {
      {"command", "uninstall"}, {"title", ShownArgument(o.title)}, {"dry_run", o.dry_run}};
  RunUnattended(o.json, result, [&] { UninstallBody(o, result); });
}

// What an installation holds, from its manifest: the files it copied, the links and folders it
// made, the registry keys and the INI entries it wrote. An installation without a manifest (made
// by an older setup) has only its log, whose keys are masks and folders: its files are then
// counted as what matches its "Files" keys now.
void CountInstalled(const std::string& folder, const std::string& log_file, nlohmann::json& item) {
  const std::string manifest = folder + kInstallManifestName;
  if (FileExists(manifest)) {
    const InstallRecord record = ReadInstallRecord(manifest);
    item["files"] = record.Files.size();
    item["links"] = record.Links.size();
    item["folders"] = record.Folders.size();
    item["keys"] = record.RegistryKeys.size();
    item["ini_entries"] = record.IniKeys.size();
    return;
  }
  const UninstallLogContents log = ReadUninstallLog(log_file);
  size_t files = 0;
  for (const std::string& key : log.Files)
    for (const FindEntry& entry : FindFiles(key, faAnyFile))
      if ((entry.attributes & faDirectory) == 0) ++files;
  item["files"] = files;
  item["links"] = 0;
  item["folders"] = log.Folder.size();
  item["keys"] = log.Registry.size();
  item["ini_entries"] = 0;
}

std::string InstalledCounts(const nlohmann::json& item) {
  return Counted(item["files"].get<int64_t>(), "file") + ", " +
         Counted(item["links"].get<int64_t>(), "link") + ", " +
         Counted(item["folders"].get<int64_t>(), "folder") + ", " +
         Counted(item["keys"].get<int64_t>(), "registry key") + ", " +
         Counted(item["ini_entries"].get<int64_t>(), "INI entry", "INI entries");
}

void InstalledBody(bool json) {
  nlohmann::json list = nlohmann::json::array();
  std::string key = kUninstallKeyPrefix;
  key.pop_back();
  // Both views, as tavora uninstall looks in both: a registration made with --registry-view 64
  // in a 64-bit prefix is listed too (our own environment has one view, so nothing doubles).
  const RegistryView first = GetRegistryView();
  std::vector<std::pair<std::string, RegistryView>> titles;
  for (RegistryView view :
       {first, first == RegistryView::Bits32 ? RegistryView::Bits64 : RegistryView::Bits32}) {
    SetRegistryView(view);
    TRegistry reg(Hive::LocalMachine);
    if (reg.OpenKeyReadOnly("\\" + key))
      for (const std::string& key_name : reg.GetKeyNames()) {
        const std::string title = UninstallKeyTitle(key_name);
        bool seen = false;
        for (const auto& [known, known_view] : titles) seen = seen || winpath::EqualNoCase(known, title);
        if (!seen) titles.emplace_back(title, view);
      }
    reg.CloseKey();
  }
  for (const auto& [title, view] : titles) {
    SetRegistryView(view);
    nlohmann::json item = {{"title", title}};
    if (view != first) item["registry_view"] = view == RegistryView::Bits64 ? 64 : 32;
    std::string folder = RegisteredUninstallFolder(title);
    item["folder"] = folder;
    const std::string log_file = folder + kUninstallLogName;
    const bool have_log = !folder.empty() && FileExists(log_file);
    item["log"] = have_log;
    if (have_log) {
      try {
        CountInstalled(folder, log_file, item);
      } catch (const PlatformError& error) {
        item["error"] = error.what();
      }
    }
    list.push_back(item);
  }
  SetRegistryView(first);
  if (json) {
    PrintJson(list);
    return;
  }
  if (list.empty())
    std::cout << "Nothing is installed in " << HostShown(Environment::Current().Root()) << "\n";
  for (const auto& item : AnsiJson(list)) {  // names and messages in UTF-8
    std::cout << item["title"].get<std::string>() << "\t" << item["folder"].get<std::string>() << "\t";
    if (!item["log"].get<bool>())
      std::cout << "no log";
    else if (item.contains("error"))
      std::cout << "log unreadable: " << item["error"].get<std::string>();
    else
      std::cout << InstalledCounts(item);
    if (item.contains("registry_view")) std::cout << " (" << item["registry_view"] << "-bit registry view)";
    std::cout << "\n";
  }
}

// The list is an array; a failure prints one object instead, as the other commands' results.
void RunInstalled(bool json) {
  nlohmann::json result = {{"command", "installed"}};
  RunUnattended(json, result, [&] { InstalledBody(json); });
}

}  // namespace

void InstallUninstall(CLI::App& app) {
  auto o = std::make_shared<UninstallOptions>();
  CLI::App* cmd = app.add_subcommand(
      "uninstall", "Remove a registered installation without a screen, as `setup TITLE` does.");
  cmd->footer(kUninstallExitCodesHelp);
  cmd->add_option("TITLE", o->title, "The installation's title, as tavora installed lists it")->required();
  cmd->add_flag("--dry-run", o->dry_run, "Show what would be removed; change nothing");
  cmd->add_flag("--yes-all", o->yes_all, "Answer every question All (remove files in the Windows folder)");
  cmd->add_flag("--no-all", o->no_all, "Answer every question No (keep them, listed as skipped)");
  cmd->add_flag("--batch", o->batch, "Never ask: questions are answered No");
  AddOutputOptions(*cmd, *o);
  AddRegistryViewOption(*cmd, *o);
  cmd->callback([o] { RunUninstallCommand(*o); });
}

void InstallInstalled(CLI::App& app) {
  auto json = std::make_shared<bool>(false);
  CLI::App* cmd = app.add_subcommand(
      "installed", "List the registered installations: title, folder, and what their uninstall log holds.");
  cmd->add_flag("--json", *json, "Print JSON");
  cmd->callback([json] { RunInstalled(*json); });
}

}  // namespace tavora::tools
