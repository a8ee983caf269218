// tavora uninstall and tavora installed: registered installations listed and removed without a
// screen, through the setup session in uninstall mode and the uninstall engine.
#include <iostream>
#include <nlohmann/json.hpp>

#include "engine/InstallRun.h"
#include "engine/InstallStages.h"
#include "engine/LoggedRemoval.h"
#include "engine/RunMode.h"
#include "engine/UninstallLog.h"
#include "engine/UninstallRegistration.h"
#include "engine/UninstallRun.h"
#include "platform/Files.h"
#include "platform/HiveStore.h"
#include "platform/PlatformError.h"
#include "platform/Registry.h"
#include "platform/WinPath.h"
#include "tools/AnsweringPrompts.h"
#include "tools/Command.h"
#include "tools/ConsoleViews.h"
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

void UninstallBody(const UninstallOptions& o, nlohmann::json& result) {
  const std::optional<PromptAnswer> answer = StartUnattended(o);
  const std::string title = o.Title();
  result["title"] = title;
  std::string folder = RegisteredUninstallFolder(title);
  if (folder.empty() && o.registry_view == 0) {
    // An installation made with --registry-view 64 is registered in the other view of a 64-bit
    // prefix; without an explicit view, it is removed in the view it was made in.
    const RegistryView first = GetRegistryView();
    SetRegistryView(RegistryView::Bits64);
    folder = RegisteredUninstallFolder(title);
    if (folder.empty()) SetRegistryView(first);
  }
  if (folder.empty()) {
    result["error"] = "No installation is registered as \"" + title + "\" (tavora installed lists them)";
    EndRun(o.json, result, kExitFailed, result["error"].get<std::string>());
  }
  result["folder"] = folder;

  ConsoleProgress progress(ConsoleProgress::ModeFor(o.quiet), "");
  ConsoleViews views(progress);
  // Without a terminal nothing is asked: a question is answered No and its key is skipped.
  TerminalPrompts terminal(o.batch);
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
    if (have_log) report = RemoveInstallation(log_file, answer == PromptAnswer::All, true, &prompts, &views);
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
      for (const RemovalLine& line : report->Lines)
        std::cout << VerdictName(line.Verdict) << "\t" << TerminalText(line.Path) << "\n";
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
        const UninstallLogContents log = ReadUninstallLog(log_file);
        item["files"] = log.Files.size();
        item["folders"] = log.Folder.size();
        item["keys"] = log.Registry.size();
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
  for (const auto& item : AnsiJson(list)) {  // names and messages in UTF-8
    std::cout << item["title"].get<std::string>() << "\t" << item["folder"].get<std::string>() << "\t";
    if (!item["log"].get<bool>())
      std::cout << "no log";
    else if (item.contains("error"))
      std::cout << "log unreadable: " << item["error"].get<std::string>();
    else
      std::cout << item["files"] << " files, " << item["folders"] << " folders, " << item["keys"] << " keys";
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
  cmd->footer(kExitCodesHelp);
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
