// tavora install and tavora license: a medium installed without a screen, through the setup
// session and the same stages as the wizard.
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "archive/MediumChecksums.h"
#include "engine/FinishActions.h"
#include "engine/InstallVerify.h"
#include "engine/MediumReader.h"
#include "engine/MenuEntries.h"
#include "engine/Ownership.h"
#include "engine/TitleLock.h"
#include "engine/UninstallRun.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/HiveCheck.h"
#include "platform/WinPath.h"
#include "tools/Command.h"
#include "tools/DistPaths.h"
#include "tools/MediumRun.h"
#include "tools/Plural.h"
#include "tools/TextOutput.h"
#include "tools/Unattended.h"

namespace tavora::tools {
namespace {

namespace fs = std::filesystem;

// Runs the install and license subcommands. The parser fills one shared InstallOptions. RunInstall
// then builds the JSON result, and InstallBody works through a fixed order: it checks the options
// for usage errors, opens and checksums the medium, and expands it through a MediumRun. Next it
// applies any answers file, requires licence acceptance and lets DecideExisting settle an existing
// installation. Last it prints a dry-run plan, or walks the session to install and reports the
// outcome, removal problems and launched programs. RunLicense expands the medium under a scratch
// root and prints only the licence lines.
struct InstallOptions : UnattendedOptions {
  std::vector<std::string> dists;
  bool no_menu_entries = false;
  std::string dest;
  bool accept_license = false;
  std::string shortcuts = "default";
  bool folder_start_menu = false;
  bool folder_desktop = false;
  std::string finish = "return";
  bool launch_apps = false;
  bool no_launch_apps = false;
  bool keep_work = false;
  bool keep_partial = false;
  bool repair = false;
  bool dry_run = false;
  std::string answers;
  std::string record;
  bool reinstall = false;
  std::string log;
  unsigned jobs = DefaultJobs();
};

// The segments listed in disk.sha256, when the medium has one, before anything is expanded:
// the archive format's own byte sums miss reordered bytes. A segment not in the folder yet is
// left to the expansion, which asks for its disk.
std::vector<std::string> ChecksumProblems(MediumVolumes& volumes) {
  // No checksum file on the medium means no check, so the result is empty.
  const auto sums = ReadMediumChecksums(volumes);
  if (!sums) return {};
  // An empty vector means every listed segment present in the folder matched.
  return SegmentChecksumProblems(volumes, *sums, false);
}

// The medium arguments; none that holds a first segment is a usage error, as a wrong path is.
MediumArgs MediumOf(const std::vector<std::string>& dists) {
  try {
    // Only ENoMedium becomes a usage error; other exceptions from opening, such as an unreadable
    // image, pass through unchanged.
    return OpenMediumArgs(dists);
  } catch (const ENoMedium& error) {
    throw UsageError(error.what());
  }
}

std::string Joined(const std::vector<std::string>& dists) {
  std::string text;
  // Joins with single blanks, e.g. {"disk1.img", "disk2.img"} gives "disk1.img disk2.img".
  for (const std::string& dist : dists) text += (text.empty() ? "" : " ") + dist;
  return text;
}

// Maps the --shortcuts text exactly, so any other spelling, even "Default", is a usage error.
ConsoleViews::RowChoice RowChoiceOf(const std::string& text) {
  if (text == "default") return ConsoleViews::RowChoice::Default;
  if (text == "none") return ConsoleViews::RowChoice::None;
  if (text == "all") return ConsoleViews::RowChoice::All;
  throw UsageError("--shortcuts takes default, none or all");
}

// Same exact matching for --finish: only return, launch or restart are accepted.
FinishedChoice FinishChoiceOf(const std::string& text) {
  if (text == "return") return FinishedChoice::ReturnToWindows;
  if (text == "launch") return FinishedChoice::LaunchItOption;
  if (text == "restart") return FinishedChoice::Reboot;
  throw UsageError("--finish takes return, launch or restart");
}

// The programs the finish actions ran, into the result; a program that could not start, or
// that ended with an exit code other than 0, is a problem.
std::vector<InstallProblem> LaunchProblems(const std::vector<LaunchResult>& launched,
                                           nlohmann::json& result) {
  nlohmann::json list = nlohmann::json::array();
  std::vector<InstallProblem> problems;
  for (const LaunchResult& run : launched) {
    // A negative ExitCode marks a program that never started, so "started" is false for it.
    nlohmann::json item = {{"command", run.Command}, {"waited", run.Waited}, {"started", run.ExitCode >= 0}};
    // Examples: ExitCode -1 gives "could not be started"; waited with ExitCode 2 gives "ended with
    // exit code 2" and "exit": 2; not waited with ExitCode 3 gives no problem and no "exit" field,
    // since the code was not awaited.
    if (run.ExitCode < 0)
      problems.push_back({run.Command, "could not be started"});
    else if (run.Waited && run.ExitCode != 0)
      problems.push_back({run.Command, "ended with exit code " + std::to_string(run.ExitCode)});
    if (run.ExitCode >= 0 && run.Waited) item["exit"] = run.ExitCode;
    list.push_back(item);
  }
  result["launched"] = list;
  return problems;
}

// Removes the installation of title in folder before it is installed elsewhere, as tavora
// uninstall does: the user's files are kept (result "kept"); what stays behind is returned as
// problems.
std::vector<std::string> RemoveForReinstall(bool json, const std::string& title, const std::string& folder,
                                            ConsoleProgress& progress, Prompts& prompts,
                                            nlohmann::json& result) {
  progress.Phase("Removing " + title + " from " + folder);
  // The lock lives in the optional until this function returns, so it covers the whole removal by
  // UninstallFromLog below.
  std::optional<TitleLock> lock;
  try {
    lock.emplace(title);
    CheckRegistryChangeable();
  } catch (const PlatformError& e) {
    result["error"] = e.what();
    std::string hive_message;
    NoteDamagedHive(result, hive_message);
    EndRun(json, result, kExitFailed, std::string(e.what()) + ".\nNothing was changed.");
  }
  ConsoleViews page(progress);
  std::ostringstream errors;
  // Files the removal keeps are reported under "kept"; paths it could not remove and its other
  // problems come back as plain strings for the caller to merge into the final problems.
  const RemovalReport report = UninstallFromLog(folder, title, page, prompts, errors);
  nlohmann::json kept = nlohmann::json::array();
  for (const RemovalLine& line : report.Kept) kept.push_back({{"path", line.Path}, {"target", line.Target}});
  result["kept"] = kept;
  std::vector<std::string> problems;
  for (const std::string& path : report.NotRemoved) problems.push_back("not removed: " + path);
  for (const std::string& problem : report.Problems) problems.push_back(problem);
  return problems;
}

// An installation of the same title that is registered already decides the run: in the same
// folder, an intact one ends it with nothing changed (unless --repair), and a damaged one is
// installed again (only what is missing or changed with --repair); in another folder the run is
// refused unless --reinstall, which removes it first. Returns the destination to install into
// (chosen, the destination asked for; empty: as the configuration says) and any problems of the removal.
std::string DecideExisting(const InstallOptions& o, const std::string& chosen, SetupSession& session,
                           ConsoleProgress& progress, Prompts& prompts, nlohmann::json& result,
                           std::vector<std::string>& problems) {
  const std::string title = session.Title();
  // The title is looked up in any registry view; an empty result means no registered installation.
  const std::string registered = RegisteredFolderInAnyView(title, o.registry_view);
  if (registered.empty()) {
    if (o.repair)
      EndRun(o.json, result, kExitFailed, title + " is not installed: there is nothing to repair");
    return chosen;
  }
  result["installed_folder"] = registered;
  // A chosen destination gets a trailing backslash before the comparison, so "C:\GAMES\X" and a
  // registered "C:\GAMES\X\" count as the same folder.
  const std::string wanted = chosen.empty() ? registered : winpath::WithTrailingBackslash(chosen);
  if (NormalPath(wanted) != NormalPath(registered)) {
    if (o.repair)
      EndRun(
          o.json, result, kExitUsage,
          "--repair restores " + title + " where it is installed, in " + registered + "; leave out --dest");
    if (!o.reinstall)
      EndRun(o.json, result, kExitFailed,
             title + " is already installed in " + registered +
                 "; uninstall it first, or give --reinstall to " + "move it to " + wanted);
    result["changed"] = true;
    // A dry run records "changed" but removes nothing; it still returns the new folder for the
    // plan.
    if (!o.dry_run) problems = RemoveForReinstall(o.json, title, registered, progress, prompts, result);
    return wanted;
  }
  // Only a plain run checks the registered installation for intactness: --repair and --reinstall
  // always go on to the session.
  if (!o.repair && !o.reinstall) {
    const InstallCheck check = CheckInstallation(title);
    if (check.Intact()) {
      result["changed"] = false;
      result["destination"] = registered;
      progress.Finish();
      if (!o.quiet && !o.json)
        std::cout << TerminalText(title) << " is already installed in " << TerminalText(registered)
                  << " and intact: nothing changed\n";
      EndRun(o.json, result, kExitDone, "");
    }
  }
  // For the same folder, --reinstall writes every file again and otherwise the session repairs; an
  // install reaching here without either flag is a damaged installation.
  session.SetExistingInstallChoice(o.reinstall ? ExistingInstallChoice::Reinstall
                                               : ExistingInstallChoice::Repair);
  return registered;
}

// Every usage check comes before StartUnattended and before the medium is opened, so a bad option
// expands nothing.
void InstallBody(const InstallOptions& o, nlohmann::json& result) {
  const ConsoleViews::RowChoice rows = RowChoiceOf(o.shortcuts);
  const FinishedChoice finish = FinishChoiceOf(o.finish);
  if (o.launch_apps && o.no_launch_apps)
    throw UsageError("--launch-apps and --no-launch-apps exclude each other");
  if (finish == FinishedChoice::LaunchItOption && !o.launch_apps)
    throw UsageError("--finish launch runs a program of the medium: give --launch-apps as well");
  const std::string dest_argument = AnsiArgument(o.dest, "--dest");
  // A non-empty --dest must start with drive, colon and backslash: "C:\Games" passes, while
  // "C:Games" and "D:" fail.
  if (!dest_argument.empty() &&
      !(dest_argument.size() >= 3 && dest_argument[1] == ':' && dest_argument[2] == '\\'))
    throw UsageError("--dest takes a full Windows path (C:\\...): " + dest_argument);
  if (o.repair && o.reinstall) throw UsageError("--repair and --reinstall exclude each other");
  result["changed"] = false;
  // Any fixed answer for Yes/No/All questions is handed to MediumRun below as its answer option.
  const std::optional<PromptAnswer> answer = StartUnattended(o);
  SetMakeMenuEntries(!o.no_menu_entries);
  const MediumArgs medium = MediumOf(o.dists);
  const std::string dist = medium.shown;

  // Checksums are checked before MediumRun is built, so a damaged medium fails before any work
  // folder is made.
  const std::vector<std::string> damaged = ChecksumProblems(*medium.volumes);
  if (!damaged.empty()) {
    result["problems"] = damaged;
    std::string message = "The medium is damaged:";
    for (const auto& line : damaged) message += "\n  " + line;
    EndRun(o.json, result, kExitFailed, message);
  }

  ConsoleProgress progress(ConsoleProgress::ModeFor(o.quiet), o.log);
  // The options are, in order: batch, answer, keep_partial, keep_work, launch_apps and jobs.
  MediumRun run(medium, {o.batch, answer, o.keep_partial, o.keep_work, o.launch_apps, o.jobs}, progress);
  ConsoleViews& views = run.Views();
  // Set on the views before Open, so the pages the session shows take these choices instead of
  // asking.
  views.folder_start_menu = o.folder_start_menu;
  views.folder_desktop = o.folder_desktop;
  views.rows = rows;
  views.finish = finish;

  // Open shows the session, which expands the medium; false means the expansion failed, and
  // ExpansionFailure gives the reason.
  if (!run.Open()) {
    result["error"] = run.ExpansionFailure();
    EndRun(o.json, result, kExitFailed,
           "Cannot expand " + ShownArgument(dist) + ": " + run.ExpansionFailure());
  }
  if (!run.Notes().empty()) result["notes"] = run.Notes();
  SetupSession& session = run.Session();
  result["title"] = session.Title();
  // --dest wins: the answers file's destination is used only when no --dest was given.
  std::string chosen = dest_argument;
  if (!o.answers.empty()) {
    InstallAnswers answers = ReadInstallAnswers(o.answers);
    // An answers file with no title is accepted for any medium; one naming a different title ends
    // the run.
    if (!answers.Title.empty() && answers.Title != session.Title())
      EndRun(o.json, result, kExitFailed,
             o.answers + " holds the answers for " + answers.Title + ", not for " + session.Title());
    // The medium is loaded already: its destination is set here, the rest as the pages open.
    if (chosen.empty()) chosen = answers.Destination;
    session.UseAnswers(std::move(answers));
  }
  if (!o.record.empty()) session.RecordAnswersTo(fs::absolute(o.record));
  // This check runs after expansion because the licence comes from the loaded medium, and before
  // DecideExisting, so a refusal changes no installation.
  if (!session.NoLicence() && !o.accept_license) {
    result["error"] = "licence not accepted";
    EndRun(o.json, result, kExitUsage,
           "This package comes with a licence. Read it with `tavora license " + ShownArgument(dist) +
               "` and install with --accept-license to accept it.");
  }

  std::vector<std::string> removal_problems;
  // This call may end the run, or remove an installation in another folder, before returning the
  // folder to install into.
  const std::string dest =
      DecideExisting(o, chosen, session, progress, run.Questions(), result, removal_problems);
  // From here on "changed" is true; for a dry run it means the run would change something.
  result["changed"] = true;
  if (o.repair) result["repaired"] = true;
  if (o.dry_run) {
    // The plan: where each file would go, with nothing written outside the work folder.
    if (!dest.empty()) views.SetText(winpath::WithTrailingBackslash(dest));
    // Only the target list is resolved here: the session is not walked, so nothing is installed.
    session.ResolveTargets();
    result["destination"] = views.Text();
    result["files"] = session.State().TargetFiles;
    progress.Finish();
    if (!o.quiet && !o.json) {
      for (const std::string& target : session.State().TargetFiles)
        std::cout << "install\t" << TerminalText(target) << "\n";
      std::cout << "Would install " << TerminalText(session.Title()) << " into " << TerminalText(views.Text())
                << "\n";
    }
    EndRun(o.json, result, kExitDone, "");
  }
  // Drives the pages through installation; the stage observers fill Outcome, Refusal, UndoFailure
  // and Launched.
  session.WalkToInstall(dest);
  result["destination"] = views.Text();

  const std::optional<InstallOutcome>& outcome = run.Outcome();
  if (!outcome) {
    // The reason is chosen in order: the stages' refusal first, then the last message the prompts
    // recorded, then a generic text.
    std::string why = !run.Refusal().empty()             ? run.Refusal()
                      : run.Questions().messages.empty() ? "the installation did not run"
                                                         : run.Questions().messages.back();
    std::string hive_message;
    NoteDamagedHive(result, hive_message);
    result["error"] = why;
    EndRun(o.json, result, kExitFailed, why);
  }
  if (o.json) result["installed"] = outcome->TargetFiles;  // printed only as JSON
  nlohmann::json problems = nlohmann::json::array();
  for (const InstallProblem& problem : outcome->Problems)
    problems.push_back({{"path", problem.Path}, {"message", problem.Message}});
  result["problems"] = problems;
  if (!outcome->Completed) {
    result["error"] = outcome->Error;
    // "undone" is true only when --keep-partial was not given and no undo failure was reported.
    const bool undone = !o.keep_partial && run.UndoFailure().empty();
    result["undone"] = undone;
    std::string message = "The installation failed: " + outcome->Error;
    if (o.keep_partial)
      message += "\nWhat it made so far is left in place (--keep-partial).";
    else if (undone)
      message += "\nWhat it made so far has been removed again.";
    else
      message += "\nUndoing it failed: " + run.UndoFailure() + "\nWhat it made so far may be left in place.";
    if (!run.UndoFailure().empty()) result["undo_error"] = run.UndoFailure();
    std::string hive_message;
    if (NoteDamagedHive(result, hive_message)) message += "\n" + hive_message;
    EndRun(o.json, result, kExitFailed, message);
  }

  // Finishing runs before run.Launched() is read below, so the launch results are collected from
  // it.
  if (session.Page() == WizardPage::Finished && !session.Closed()) session.Finish();
  progress.Finish();
  std::vector<InstallProblem> all = outcome->Problems;
  for (const std::string& problem : removal_problems) {
    // Removal problems carry an empty path, so their line reads like ": not removed:
    // C:\GAME\SAVE.DAT".
    result["problems"].push_back({{"path", ""}, {"message", problem}});
    all.push_back({"", problem});
  }
  for (InstallProblem& problem : LaunchProblems(run.Launched(), result)) {
    result["problems"].push_back({{"path", problem.Path}, {"message", problem.Message}});
    all.push_back(std::move(problem));
  }
  std::vector<std::string> lines;
  for (const InstallProblem& problem : all) lines.push_back(problem.Path + ": " + problem.Message);
  if (!o.quiet && !o.json)
    std::cout << "Installed " << TerminalText(views.TitleCaption(1)) << " into " << TerminalText(views.Text())
              << " (" << Counted(static_cast<int64_t>(outcome->TargetFiles.size()), "file") << ")\n";
  // Any problem line makes the run end through EndWithProblems rather than as plainly done.
  if (!lines.empty()) EndWithProblems(o.json, result, lines);
  EndRun(o.json, result, kExitDone, "");
}

void RunInstall(const InstallOptions& o) {
  // The result starts with the command and medium, so they are present however InstallBody ends.
  nlohmann::json result = {{"command", "install"}, {"medium", ShownArgument(Joined(o.dists))}};
  RunUnattended(o.json, result, [&] { InstallBody(o, result); });
}

void RunLicense(const std::vector<std::string>& dists, bool batch) {
  // Reading a licence changes no root: the medium is expanded in a private one, reached from
  // there by its host paths.
  std::vector<std::string> media;
  // The arguments become absolute host paths before Environment::Use switches to the scratch root,
  // so they still name the medium after the switch.
  for (const std::string& d : dists) media.push_back(std::filesystem::absolute(HostPathOfArg(d)).string());
  const std::string dist = Joined(dists);
  // The scratch root exists only for this call and is removed with the ScratchFolder at return.
  const ScratchFolder scratch;
  Environment::Use(scratch.Host(), true);
  ConsoleProgress progress(ConsoleProgress::ModeFor(true), "");
  // Only batch is set; the other run options keep their defaults, so no launch and no kept work.
  MediumRun run(MediumOf(media), {.batch = batch}, progress);
  if (!run.Open())
    throw std::runtime_error("Cannot expand " + ShownArgument(dist) + ": " + run.ExpansionFailure());
  // A medium without a licence is reported on standard error and returns normally, not as a
  // failure.
  if (run.Session().NoLicence()) {
    std::cerr << "tavora: " << dist << " has no licence\n";
    return;
  }
  // The licence as the wizard shows it (read by the packager's encoding rule), in UTF-8.
  for (const std::string& line : run.Views().licence) std::cout << MessageText(line) << "\n";
}

}  // namespace

void InstallInstall(CLI::App& app) {
  // Held by shared_ptr so the options outlive this function; the callback captures it and runs
  // after parsing.
  auto o = std::make_shared<InstallOptions>();
  CLI::App* cmd = app.add_subcommand(
      "install",
      "Install a distribution medium without a screen, through the same steps as the wizard "
      "(expansion, licence, destination, shortcuts, installation, finish actions).");
  cmd->footer(kInstallExitCodesHelp);
  cmd->add_option("DIST", o->dists,
                  "The medium: its folder or disk.001, a floppy image per disk, an ISO image or a zip file; "
                  "several for the disks of one set (host or Windows paths)")
      ->required();
  cmd->add_option("--dest", o->dest, "Installation folder (default: the configuration's Main Directory)")
      ->type_name("WINPATH");
  cmd->add_flag("--accept-license", o->accept_license, "Accept the package's licence (see tavora license)");
  cmd->add_option("--shortcuts", o->shortcuts, "Shortcut rows: default (as the wizard ticks them), none, all")
      ->type_name("default|none|all");
  cmd->add_flag("--folder-start-menu", o->folder_start_menu, "Add Folder to Start Menu");
  cmd->add_flag("--folder-desktop", o->folder_desktop, "Add Folder to Desktop");
  cmd->add_flag("--no-menu-entries", o->no_menu_entries,
                "In a Wine prefix, make no menu entries of the host's desktop for the links");
  cmd->add_option("--finish", o->finish, "Finished page choice: return, launch (the program) or restart")
      ->type_name("return|launch|restart");
  cmd->add_flag("--launch-apps", o->launch_apps,
                "Run the medium's programs of [Launch Applications] (and allow --finish launch); each is "
                "named before it runs, and one that fails is a problem");
  cmd->add_flag("--no-launch-apps", o->no_launch_apps, "Do not run the medium's programs (the default)");
  cmd->add_flag("--yes-all", o->yes_all, "Answer every Yes/No/All question All");
  cmd->add_flag("--no-all", o->no_all, "Answer every Yes/No/All question No");
  cmd->add_flag("--keep-work", o->keep_work, "Keep the expanded work folder under C:\\WINDOWS\\Temp");
  cmd->add_flag("--keep-partial", o->keep_partial, "After a failed installation, leave what it made");
  cmd->add_option("--answers", o->answers,
                  "Take the choices (destination, shortcut rows, folders, finish) from FILE, as --record "
                  "or setup --record wrote them; --dest still chooses the destination")
      ->type_name("FILE");
  cmd->add_option("--record", o->record, "Write the choices of this run to FILE, for --answers")
      ->type_name("FILE");
  cmd->add_flag("--dry-run", o->dry_run,
                "Expand the medium and print the plan (title, destination, files, whether anything would "
                "change) without installing anything");
  cmd->add_flag(
      "--repair", o->repair,
      "Restore what tavora verify finds missing or changed, in the folder the title is installed in; "
      "files already as installed, and the user's own files, are left as they are");
  cmd->add_flag("--reinstall", o->reinstall,
                "Install even where the title is installed already: in the same folder every file is written "
                "again; into another folder the installation there is removed first (the user's files kept, "
                "as tavora uninstall keeps them)");
  cmd->add_flag("--batch", o->batch, "Never ask (a missing volume fails at once)");
  // PositiveNumber rejects 0, so --jobs is at least 1 when it is given.
  cmd->add_option("-j,--jobs", o->jobs,
                  "Archives expanded and files copied at once (default: the number of cores); the "
                  "installation is the same")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  AddOutputOptions(*cmd, *o);
  cmd->add_option("--log", o->log, "Append the progress lines with their time to FILE")->type_name("FILE");
  AddRegistryViewOption(*cmd, *o);
  cmd->callback([o] { RunInstall(*o); });
}

void InstallLicense(CLI::App& app) {
  // The shared pointers keep the parsed values alive for the callback, as in InstallInstall.
  auto dist = std::make_shared<std::vector<std::string>>();
  auto batch = std::make_shared<bool>(false);
  CLI::App* lic =
      app.add_subcommand("license", "Print the licence a medium asks to accept before installing.");
  lic->add_option("DIST", *dist,
                  "The medium: its folder or disk.001, floppy images, an ISO image or a zip file")
      ->required();
  lic->add_flag("--batch", *batch, "Never ask (a missing volume fails at once)");
  lic->callback([dist, batch] { RunLicense(*dist, *batch); });
}

}  // namespace tavora::tools
