/*
 * Shared helpers for the unattended commands: checking a medium argument, choosing the registry
 * view, turning --yes-all/--no-all into a fixed answer, and ending a run. Every ending goes
 * through EndRun, which prints the result object when --json is on and then throws ExitRequest.
 * RunUnattended wraps a command body so that any exception it throws becomes one such ending.
 * StartUnattended sets the registry view, so it has to run before any registry lookup.
 */
#include "tools/Unattended.h"

#include <cctype>
#include <filesystem>
#include <iostream>

#include "engine/UninstallRegistration.h"
#include "platform/Environment.h"
#include "platform/HiveCheck.h"
#include "platform/HiveStore.h"
#include "platform/PlatformError.h"
#include "platform/WinPath.h"
#include "tools/Command.h"
#include "tools/DistPaths.h"
#include "tools/MediumArgs.h"
#include "tools/Plural.h"
#include "tools/TextOutput.h"

namespace fs = std::filesystem;

namespace tavora::tools {

std::string NotAMedium(const std::vector<std::string>& dists) {
  std::string shown;
  for (const std::string& dist : dists) shown += (shown.empty() ? "" : " ") + dist;
  // Opening the medium only shows whether it throws. Any other std::exception yields an empty
  // string, so the command's own open reports what is wrong.
  try {
    OpenMediumArgs(dists);
  } catch (const ENoMedium&) {
    return "Not a distribution medium: " + shown + " (no disk.001 or image there)";
  } catch (const PlatformError&) {
    // A drive that is not mapped holds no medium either.
    return "Not a distribution medium: " + shown + " (no disk.001 or image there)";
  } catch (const std::exception&) {
    // An image that cannot be read: the command names what is wrong with it.
  }
  return {};
}

void ApplyRegistryView(int bits) {
  if (bits == 32) SetRegistryView(RegistryView::Bits32);
  if (bits == 64) SetRegistryView(RegistryView::Bits64);
}

std::string RegisteredFolderInAnyView(const std::string& title, int registry_view) {
  std::string folder = RegisteredUninstallFolder(title);
  // The fallback applies only without an explicit view. On success Bits64 stays selected, so the
  // later registry work uses the view the title was found in.
  if (folder.empty() && registry_view == 0) {
    // An installation made with --registry-view 64 is registered in the other view of a 64-bit
    // prefix; without an explicit view, it is found in the view it was made in.
    const RegistryView first = GetRegistryView();
    SetRegistryView(RegistryView::Bits64);
    folder = RegisteredUninstallFolder(title);
    if (folder.empty()) SetRegistryView(first);
  }
  return folder;
}

std::optional<PromptAnswer> FlagAnswer(bool yes_all, bool no_all) {
  // Checked before any flag is used, so a conflict is a usage error rather than one flag silently
  // winning.
  if (yes_all && no_all) throw UsageError("--yes-all and --no-all exclude each other");
  if (yes_all) return PromptAnswer::All;
  if (no_all) return PromptAnswer::No;
  return std::nullopt;
}

// result is a copy, so "exit" is added only to what is printed. The flush puts the JSON on stdout
// before the exit message reaches stderr.
void EndRun(bool json, nlohmann::json result, int code, const std::string& message) {
  if (json) {
    result["exit"] = code;
    PrintJson(result);
    std::cout.flush();
  }
  throw ExitRequest{code, message};
}

bool NoteDamagedHive(nlohmann::json& result, std::string& message) {
  try {
    CheckHivesReadable();
  } catch (const DamagedHive& damaged) {
    result["hive"] = HostShown(damaged.File());
    message = damaged.what();
    return true;
  } catch (const std::exception&) {
  }
  return false;
}

void RunUnattended(bool json, nlohmann::json& result, const std::function<void()>& body) {
  std::string message;
  int code = kExitFailed;
  try {
    body();
    return;
  } catch (const ExitRequest&) {
    throw;
  } catch (const UsageError& e) {
    message = e.what();
    code = kExitUsage;
  } catch (const std::exception& e) {
    message = DescribeError(e);
    std::string hive_message;
    // The hive's message holds the parse error and adds what to do about it.
    if (NoteDamagedHive(result, hive_message))
      message =
          hive_message.find(e.what()) != std::string::npos ? hive_message : message + "\n" + hive_message;
  }
  result["error"] = message;
  EndRun(json, result, code, message);
}

void AddOutputOptions(CLI::App& cmd, UnattendedOptions& o) {
  cmd.add_flag("--quiet", o.quiet, "No progress output");
  cmd.add_flag("--json", o.json, "Print one JSON result object on stdout");
}

void AddRegistryViewOption(CLI::App& cmd, UnattendedOptions& o) {
  // Without the option registry_view stays 0, and ApplyRegistryView then changes nothing.
  cmd.add_option("--registry-view", o.registry_view, "Registry view: 32 (default) or 64")
      ->check(CLI::IsMember({32, 64}));
}

std::optional<PromptAnswer> StartUnattended(const UnattendedOptions& o) {
  // A --yes-all/--no-all conflict throws here, before the registry view is changed.
  const std::optional<PromptAnswer> answer = FlagAnswer(o.yes_all, o.no_all);
  ApplyRegistryView(o.registry_view);
  return answer;
}

void EndWithProblems(bool json, nlohmann::json result, const std::vector<std::string>& problems) {
  std::string message = Counted(static_cast<int64_t>(problems.size()), "problem") + ":";
  // Each problem goes on its own line, indented two spaces, under the count line.
  for (const std::string& line : problems) message += "\n  " + line;
  EndRun(json, std::move(result), kExitProblems, message);
}

}  // namespace tavora::tools
