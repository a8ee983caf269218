// tavora verify: checks a registered installation against what its run recorded.
#include <iostream>
#include <nlohmann/json.hpp>

#include "engine/InstallVerify.h"
#include "platform/PlatformError.h"
#include "tools/Command.h"
#include "tools/Plural.h"
#include "tools/TextOutput.h"
#include "tools/Unattended.h"

namespace tavora::tools {
namespace {

// The unattended options every such command takes, plus the registered title given on the command
// line.
struct VerifyOptions : UnattendedOptions {
  std::string title;
};

// One difference as a JSON object; the detail key is left out when the detail is empty, so
// consumers must treat it as optional.
nlohmann::json DifferenceJson(const InstallDifference& d) {
  nlohmann::json item = {{"state", d.State}, {"item", d.Item}, {"path", d.Path}};
  if (!d.Detail.empty()) item["detail"] = d.Detail;
  return item;
}

void VerifyBody(const VerifyOptions& o, nlohmann::json& result) {
  StartUnattended(o);
  const std::string title = AnsiArgument(o.title, "TITLE");
  result["title"] = title;
  // The registration is looked up in any registry view first, so an unknown title fails with its
  // own message before any check is attempted.
  if (RegisteredFolderInAnyView(title, o.registry_view).empty())
    EndRun(o.json, result, kExitFailed,
           "No installation is registered as \"" + title + "\" (tavora installed lists them)");
  const InstallCheck check = CheckInstallation(title);
  result["folder"] = check.Folder;
  result["intact"] = check.Intact();
  result["checked"] = check.Checked;
  nlohmann::json differences = nlohmann::json::array();
  for (const InstallDifference& d : check.Differences) differences.push_back(DifferenceJson(d));
  result["differences"] = differences;
  // Files the installation did not write are reported apart: the failure below depends only on
  // Intact(), so other files alone never fail the run.
  result["other_files"] = check.OtherFiles;
  // Tab-separated lines (state, item, path, optional detail), then one summary such as "Game in
  // C:\G: 12 items checked, 2 differences; 1 other file (not the installation's)".
  if (!o.json && !o.quiet) {
    for (const InstallDifference& d : check.Differences)
      std::cout << d.State << "\t" << d.Item << "\t" << TerminalText(d.Path)
                << (d.Detail.empty() ? "" : "\t" + TerminalText(d.Detail)) << "\n";
    for (const std::string& path : check.OtherFiles)
      std::cout << "other\tfile\t" << TerminalText(path) << "\n";
    std::cout << TerminalText(title) << " in " << TerminalText(check.Folder) << ": "
              << Counted(static_cast<int64_t>(check.Checked), "item") << " checked, "
              << (check.Intact() ? std::string("intact")
                                 : Counted(static_cast<int64_t>(check.Differences.size()), "difference"))
              << (check.OtherFiles.empty()
                      ? std::string()
                      : "; " + Counted(static_cast<int64_t>(check.OtherFiles.size()), "other file") +
                            " (not the installation's)")
              << "\n";
  }
  // Not intact means kExitFailed, and the message points to the repair; the same result object is
  // still returned.
  if (!check.Intact())
    EndRun(o.json, result, kExitFailed,
           title + " differs from what was installed (" +
               Counted(static_cast<int64_t>(check.Differences.size()), "difference") +
               "); tavora install MEDIUM --repair restores it");
  EndRun(o.json, result, kExitDone, "");
}

}  // namespace

void InstallVerify(CLI::App& app) {
  auto o = std::make_shared<VerifyOptions>();
  // Options live in a shared_ptr captured by the callback, so they outlive this function's return.
  CLI::App* cmd = app.add_subcommand(
      "verify",
      "Check a registered installation against what its run recorded: each file (present, size, "
      "SHA-256), folder, link (present, target), INI key and registry value (present, value), the "
      "log and the registration. Files the installation did not write are listed apart and are no "
      "difference. Changes nothing.");
  // Because this footer already says "Exit codes:", the shared footer added for every command is
  // not appended to it.
  cmd->footer("Exit codes: 0 intact; 1 differences found (listed), or no such installation; 2 usage error.");
  cmd->add_option("TITLE", o->title, "The title the installation is registered as (see tavora installed)")
      ->required();
  AddOutputOptions(*cmd, *o);
  AddRegistryViewOption(*cmd, *o);
  cmd->callback([o] {
    // Seeded with the raw title so a failure before VerifyBody stores the converted title still
    // names it.
    nlohmann::json result = {{"command", "verify"}, {"title", o->title}};
    RunUnattended(o->json, result, [&] { VerifyBody(*o, result); });
  });
}

}  // namespace tavora::tools
