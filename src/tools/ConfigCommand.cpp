// tavora config: what setup would make of the configuration of a folder, without a display.
#include <array>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/Configuration.h"
#include "engine/DesktopEntry.h"
#include "engine/Destinations.h"
#include "engine/IniRegEntry.h"
#include "engine/InstallFileLint.h"
#include "engine/InstallFileList.h"
#include "engine/Ownership.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/ProfileFile.h"
#include "platform/RegistryKey.h"
#include "platform/WinPath.h"
#include "tools/Command.h"
#include "tools/TextOutput.h"

namespace tavora::tools {
namespace {

using nlohmann::json;

// The system colours by their index in the low byte, as the packaging tool names them.
constexpr std::array<const char*, 25> kSystemColorNames = {
    "clScrollBar",    "clBackground",     "clActiveCaption", "clInactiveCaption", "clMenu",
    "clWindow",       "clWindowFrame",    "clMenuText",      "clWindowText",      "clCaptionText",
    "clActiveBorder", "clInactiveBorder", "clAppWorkSpace",  "clHighlight",       "clHighlightText",
    "clBtnFace",      "clBtnShadow",      "clGrayText",      "clBtnText",         "clInactiveCaptionText",
    "clBtnHighlight", "cl3DDkShadow",     "cl3DLight",       "clInfoText",        "clInfoBk"};

// Produces "0x" and eight upper-case, zero-padded hex digits, for example 0x8000000F. That is 10
// characters plus the terminator, which fits in 16 bytes.
std::string Hex8(TColor color) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", color);
  return text;
}

// "0x00FFFFFF (#FFFFFF)" for a plain colour, "0x8000000F (clBtnFace)" for a system colour.
std::string ColorText(TColor color) {
  // An index past the 25 known names is shown as "system colour N" rather than read beyond the
  // array.
  if (IsSystemColor(color)) {
    const int index = SystemColorIndex(color);
    const std::string name = index < static_cast<int>(kSystemColorNames.size())
                                 ? kSystemColorNames[index]
                                 : "system colour " + std::to_string(index);
    return Hex8(color) + " (" + name + ")";
  }
  // The low byte is taken as red, then green, then blue, so 0x00336699 prints as "#996633". The
  // '#', six digits and the terminator fill the 8 bytes.
  char rgb[8];
  std::snprintf(rgb, sizeof(rgb), "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  return Hex8(color) + " (" + rgb + ")";
}

// Each style bit that is set adds its name, always in this fixed order. No bits gives an empty
// array, which PrintText shows as "none".
json StyleNames(TFontStyles style) {
  json names = json::array();
  if (style & fsBold) names.push_back("bold");
  if (style & fsItalic) names.push_back("italic");
  if (style & fsUnderline) names.push_back("underline");
  if (style & fsStrikeOut) names.push_back("strike-out");
  return names;
}

// Each tab becomes the visible text "<TAB>", so a tab-separated file line prints readably on one
// line.
std::string ShowTabs(const std::string& line) {
  std::string out;
  for (char c : line) out += c == '\t' ? std::string("<TAB>") : std::string(1, c);
  return out;
}

// Example: (true, false) gives "shown" and (false, true) gives "hidden, selected".
std::string ChoiceState(bool visible, bool selected) {
  return std::string(visible ? "shown" : "hidden") + (selected ? ", selected" : "");
}

// config: what the folder says; screen: what setup would show of it, with the destination
// folder as the targets leave it.
json Describe(const std::string& dir, const Configuration& config, const ScreenSettings& screen,
              const StringList& install_files, const ResolvedTargets& resolved) {
  // main_dir is the destination after target resolution, because the callback stores InstallDir
  // into screen.MainDir before calling here. It is used to expand path macros and to place files
  // that have no folder.
  const std::string& main_dir = screen.MainDir;
  json out;
  out["folder"] = dir;
  out["install_cfg"] = config.InstallCfgFound;
  // finstall_cfg is true whenever InstallFiles holds a value, even an empty list.
  out["finstall_cfg"] = config.InstallFiles.has_value();

  json lines = json::array();
  for (const TitleLineSettings& line : screen.TitleLines) {
    lines.push_back({{"caption", line.Caption},
                     {"font",
                      {{"name", line.Font.Name},
                       {"size", line.Font.Size()},
                       {"height", line.Font.Height},
                       {"pixels_per_inch", line.Font.PixelsPerInch},
                       {"color", ColorText(line.Font.Color)},
                       {"style", StyleNames(line.Font.Style)}}},
                     {"shadow_color", ColorText(line.ShadowColor)}});
  }
  out["screen"] = {
      {"title_lines", lines},
      {"from_color", ColorText(screen.FromColor)},
      {"to_color", ColorText(screen.ToColor)},
      {"display_style", config.DisplayStyle},
      {"logo_pos", config.LogoPos},
      {"logo_file", config.LogoFile},
      {"image_border_color", ColorText(screen.ImageBorderColor)},
      {"bitmap_file", config.BitMapFile},
      {"bitmap_path", screen.BitMapPath},
      {"create_folder_caption", screen.CreateFolderCaption},
  };
  out["options"] = {
      {"reboot_option", config.ReBootOption},           {"restart_option", config.ReStartOption},
      {"launch_application", config.LaunchApplication}, {"under_program_files", config.UnderProgramFiles},
      {"desktop_folder", config.DesktopFolder},
  };
  // The launch caption is blanked when LaunchItVisible is false, even if the option itself is
  // visible. The program is expanded against main_dir only when one is configured, so an empty
  // setting stays "".
  out["finished_page"] = {
      {"reboot",
       {{"visible", screen.RebootVisible}, {"selected", screen.Selected == FinishedChoice::Reboot}}},
      {"launch_program",
       {{"visible", screen.LaunchItOptionVisible},
        {"selected", screen.Selected == FinishedChoice::LaunchItOption},
        {"caption", screen.LaunchItVisible ? screen.LaunchItCaption : ""},
        {"program",
         config.LaunchApplication.empty() ? "" : ExpandPathMacro(config.LaunchApplication, main_dir)}}},
      {"return_to_windows",
       {{"visible", screen.ReturnToWindowsVisible},
        {"selected", screen.Selected == FinishedChoice::ReturnToWindows}}},
  };

  const MainDirectoryResolution& md = config.Destination;
  json destination = {{"folder", screen.MainDir},
                      {"source", MainDirectorySourceName(md.Source)},
                      {"main_directory", config.MainDirectory}};
  // The registry lookup is reported for every source other than Plain. PrintText checks for the
  // "registry" key to choose its wording.
  if (md.Source != MainDirectorySource::Plain) {
    destination["registry"] = {{"root", HiveName(md.Root)},
                               {"key", md.KeyPath},
                               {"value_name", md.ValueName},
                               {"fallback", md.FallbackFolder}};
  }
  // A non-empty text from RefusedInstallFolder marks a destination that setup would not accept.
  // The callback turns it into a warning as well.
  if (const std::string refusal = RefusedInstallFolder(screen.MainDir); !refusal.empty())
    destination["refused"] = refusal;
  out["destination"] = destination;

  // Each non-empty line has its target or is refused, in line order.
  json files = json::array();
  size_t target = 0;
  auto refused = resolved.Refused.begin();
  for (size_t n = 0; n < install_files.size(); ++n) {
    const std::string& line = install_files[n];
    // The null target is the mark PrintText uses to print "(empty line)".
    if (line.empty()) {
      files.push_back({{"line", line}, {"target", nullptr}, {"directory", false}});
      continue;
    }
    if (refused != resolved.Refused.end() && refused->Line == n) {
      files.push_back(
          {{"line", line}, {"target", refused->Target}, {"directory", false}, {"refused", refused->Reason}});
      ++refused;
      continue;
    }
    const std::string& path = resolved.Targets.at(target++);
    // A target ending in a backslash is flagged as a directory.
    json file = {{"line", line}, {"target", path}, {"directory", !path.empty() && path.back() == '\\'}};
    // A line without folder tokens names no folder; the run puts its file into the installation
    // folder.
    if (winpath::FolderPart(path).empty()) {
      file["no_folder"] = true;
      file["installed_to"] = main_dir + path;
    }
    files.push_back(file);
  }
  out["files"] = files;

  json shortcuts = json::array();
  // Each [Desktop] item is parsed, and its three preselection fields go through
  // DesktopEntry::Preselected. field6 carries the parsed Unused field unchanged.
  for (const std::string& item : config.DesktopItems) {
    DesktopEntry e = ParseDesktopEntry(item);
    shortcuts.push_back({{"entry", item},
                         {"program_name", e.ProgramName},
                         {"program", e.RunProgram},
                         {"program_expanded", ExpandPathMacro(e.RunProgram, main_dir)},
                         {"start_menu", DesktopEntry::Preselected(e.StartMenu)},
                         {"desktop", DesktopEntry::Preselected(e.Desktop)},
                         {"quick_launch", DesktopEntry::Preselected(e.QuickLaunch)},
                         {"field6", e.Unused},
                         {"folder", e.Folder}});
  }
  out["shortcuts"] = shortcuts;

  json entries = json::array();
  // n is the zero-based index used for "INIREG n" both here and in the warnings. Any entry for
  // which IsIni is false is described as registry. Its key is the entry's key path and its section
  // joined by a backslash.
  for (size_t n = 0; n < config.IniRegEntries.size(); ++n) {
    const std::string& text = config.IniRegEntries[n];
    IniRegEntry e = ParseIniRegEntry(text);
    json entry = {{"n", n}, {"entry", text}};
    if (const std::string refusal = e.Refusal(); !refusal.empty()) entry["refused"] = refusal;
    if (e.IsIni()) {
      entry.update({{"kind", "ini"},
                    {"file", ProfileFilePath(e.Location)},
                    {"section", e.Section},
                    {"key", e.Ident},
                    {"value", e.Value}});
    } else {
      entry.update({{"kind", "registry"},
                    {"root", HiveName(e.RegistryRoot())},
                    {"key", e.RegistryKeyPath() + "\\" + e.Section},
                    {"value_name", e.Ident},
                    {"value", e.Value}});
    }
    entries.push_back(entry);
  }
  out["ini_registry"] = entries;
  out["launch_programs"] = config.LaunchApps;
  out["autoexec_lines"] = config.AutoexecLines;
  return out;
}

// Reads only the JSON that Describe builds, after AnsiJson, so the text and --json outputs show
// the same data. Every key read here is one that Describe always sets, except "registry" and
// "refused", which are tested with contains first.
void PrintText(const json& c) {
  std::cout << "Configuration in " << c["folder"].get<std::string>() << "\n";
  std::cout << "  install.cfg:  "
            << (c["install_cfg"].get<bool>() ? "read" : "missing, every value is its default") << "\n";
  std::cout << "  finstall.cfg: " << (c["finstall_cfg"].get<bool>() ? "read" : "missing, no files to install")
            << "\n\nScreen\n";
  int number = 1;
  for (const json& line : c["screen"]["title_lines"]) {
    const json& font = line["font"];
    std::string style;
    for (const json& s : font["style"]) style += (style.empty() ? "" : " ") + s.get<std::string>();
    std::cout << "  Text Line " << number++ << ": \"" << line["caption"].get<std::string>() << "\"\n"
              << "    font " << font["name"].get<std::string>() << ", " << font["size"].get<int>()
              << " pt (height " << font["height"].get<int>() << ", " << font["pixels_per_inch"].get<int>()
              << " ppi), colour " << font["color"].get<std::string>() << ", style "
              << (style.empty() ? "none" : style) << ", shadow " << line["shadow_color"].get<std::string>()
              << "\n";
  }
  const json& s = c["screen"];
  // Pads each label to 20 columns so that the values line up. std::left stays set on std::cout for
  // the rest of the output.
  const auto row = [](const std::string& label, const std::string& value) {
    std::cout << "  " << std::left << std::setw(20) << label << " " << value << "\n";
  };
  // These json values convert to std::string for the value parameter; Describe stores each of them
  // as a string.
  row("From Color:", s["from_color"]);
  row("To Color:", s["to_color"]);
  row("Display Style:", s["display_style"]);
  row("Logo Pos:", s["logo_pos"]);
  row("Logo File:", s["logo_file"].get<std::string>().empty()
                        ? "(none)"
                        : s["logo_file"].get<std::string>() + " (in the work folder)");
  row("Image Border Color:", s["image_border_color"]);
  // The bitmap row checks the configured file name, but shows the resolved bitmap_path.
  row("BitMap:",
      s["bitmap_file"].get<std::string>().empty() ? "(none)" : s["bitmap_path"].get<std::string>());
  row("Desktop Folder:", s["create_folder_caption"]);
  row("ReStart Option:",
      c["options"]["restart_option"].get<bool>() ? "yes, the wizard opens on its welcome page" : "no");

  const json& f = c["finished_page"];
  std::cout << "\nFinished page\n";
  row("ReStart Windows:", ChoiceState(f["reboot"]["visible"], f["reboot"]["selected"]));
  std::string launch = ChoiceState(f["launch_program"]["visible"], f["launch_program"]["selected"]);
  // The caption and program are appended only when the launch option is visible.
  if (f["launch_program"]["visible"].get<bool>())
    launch += ": " + f["launch_program"]["caption"].get<std::string>() + " -> " +
              f["launch_program"]["program"].get<std::string>();
  row("Launch Program:", launch);
  row("Return to Windows:",
      ChoiceState(f["return_to_windows"]["visible"], f["return_to_windows"]["selected"]));

  const json& d = c["destination"];
  std::cout << "\nDestination folder\n  " << d["folder"].get<std::string>() << "  ("
            << d["source"].get<std::string>();
  // A registry destination shows its root, key, value name and fallback. Any other destination
  // shows the Main Directory text, with a Program Files note when under_program_files is set.
  if (d.contains("registry")) {
    const json& r = d["registry"];
    std::cout << ": " << r["root"].get<std::string>() << r["key"].get<std::string>() << ", value \""
              << r["value_name"].get<std::string>() << "\"; fallback " << r["fallback"].get<std::string>();
  } else {
    std::cout << ": \"" << d["main_directory"].get<std::string>() << "\""
              << (c["options"]["under_program_files"].get<bool>() ? " under Program Files" : "");
  }
  std::cout << ")\n";
  if (d.contains("refused"))
    std::cout << "  [refused: " << d["refused"].get<std::string>()
              << "; setup stays on the destination page]\n";

  std::cout << "\nFiles (finstall.cfg)\n";
  if (c["files"].empty()) std::cout << "  (none)\n";
  // Every file entry matches exactly one case, checked in this order: null target (empty line),
  // refused, no folder token, plain target. A refused entry carries a string target, so the null
  // test does not catch it.
  for (const json& file : c["files"]) {
    if (file["target"].is_null()) {
      std::cout << "  (empty line)\n";
      continue;
    }
    if (file.contains("refused")) {
      std::cout << "  " << ShowTabs(file["line"]) << "\n    [refused: " << file["refused"].get<std::string>()
                << "]\n";
      continue;
    }
    if (file.contains("no_folder")) {
      std::cout << "  " << ShowTabs(file["line"]) << "\n    -> " << file["installed_to"].get<std::string>()
                << "  [no folder token: into the installation folder]\n";
      continue;
    }
    std::cout << "  " << ShowTabs(file["line"]) << "\n    -> " << file["target"].get<std::string>()
              << (file["directory"].get<bool>() ? "  [directory]" : "") << "\n";
  }

  std::cout << "\nShortcuts ([Desktop])\n";
  if (c["shortcuts"].empty()) std::cout << "  (none)\n";
  for (const json& e : c["shortcuts"]) {
    std::string preselected;
    // Lists the places set to preselected, named by their JSON keys.
    for (const char* where : {"start_menu", "desktop", "quick_launch"})
      if (e[where].get<bool>()) preselected += (preselected.empty() ? "" : ", ") + std::string(where);
    std::cout << "  " << e["program_name"].get<std::string>() << "\n"
              << "    program:     " << e["program"].get<std::string>() << " -> "
              << e["program_expanded"].get<std::string>() << "\n"
              << "    preselected: " << (preselected.empty() ? "none" : preselected) << "\n"
              << "    folder:      " << e["folder"].get<std::string>() << "\n";
  }

  std::cout << "\nINI and registry entries ([INI\\Registry])\n";
  if (c["ini_registry"].empty()) std::cout << "  (none)\n";
  for (const json& e : c["ini_registry"]) {
    std::cout << "  INIREG " << e["n"].get<size_t>() << ": ";
    if (e.contains("refused")) std::cout << "[refused: " << e["refused"].get<std::string>() << "] ";
    // The kind decides which fields exist: "file", "section" and "key" for ini, or "root", "key"
    // and "value_name" for registry.
    if (e["kind"] == "ini")
      std::cout << "INI file " << e["file"].get<std::string>() << " [" << e["section"].get<std::string>()
                << "] " << e["key"].get<std::string>() << "=" << e["value"].get<std::string>() << "\n";
    else
      std::cout << "registry " << e["root"].get<std::string>() << "\\" << e["key"].get<std::string>()
                << ", value \"" << e["value_name"].get<std::string>() << "\" = \""
                << e["value"].get<std::string>() << "\"\n";
  }

  std::cout << "\nPrograms run at the finish ([Launch Applications])\n";
  if (c["launch_programs"].empty()) std::cout << "  (none)\n";
  for (const json& p : c["launch_programs"]) std::cout << "  " << p.get<std::string>() << "\n";
  std::cout << "\nAUTOEXEC.BAT lines ([Autoexec.bat], not written by the installation)\n";
  if (c["autoexec_lines"].empty()) std::cout << "  (none)\n";
  for (const json& l : c["autoexec_lines"]) std::cout << "  " << l.get<std::string>() << "\n";
}

}  // namespace

// folder and as_json are static because the callback reads them after parsing, when this function
// has long returned.
void InstallConfig(CLI::App& app) {
  auto* cmd = app.add_subcommand(
      "config",
      "Preview what setup makes of the install.cfg and finstall.cfg of a folder: screen values, "
      "destination folder, file targets, shortcuts, INI and registry entries, programs to launch");
  static std::string folder;
  static bool as_json = false;
  cmd->add_option("DIR", folder, "Folder holding install.cfg and finstall.cfg (a Windows path)")->required();
  cmd->add_flag("--json", as_json, "Print JSON");
  cmd->callback([] {
    Environment& env = Environment::Current();
    // DIR is converted to the ANSI form, made a full path through the current Environment and
    // checked to be a folder. A backslash is then appended if missing, so ReadConfiguration always
    // gets the folder with a trailing separator.
    std::string dir = env.FullPath(AnsiArgument(folder, "DIR"));
    if (!DirectoryExists(dir)) throw std::runtime_error("Folder not found: " + dir);
    if (dir.back() != '\\') dir += '\\';
    const Configuration config = ReadConfiguration(dir, DesignTitleLines());
    ScreenSettings screen = ScreenSettingsFor(config);
    // A missing finstall.cfg is treated as an empty file list, so no targets are resolved.
    const StringList install_files = config.InstallFiles.value_or(StringList{});
    ResolvedTargets resolved = ResolveTargets(install_files, screen.MainDir);
    // The resolved InstallDir replaces the screen's destination before Describe runs, so every
    // expanded path and printed folder uses it.
    screen.MainDir = resolved.InstallDir;
    json description = Describe(dir, config, screen, install_files, resolved);
    // What setup would read without complaint but most likely not as the packager meant.
    json warnings = json::array();
    // Refused finstall.cfg lines are reported as Line + 1, since Line is zero-based. Lint warnings
    // use their line number as given, and INIREG numbers stay zero-based as in Describe.
    if (config.IniRegCount > kMostIniRegEntries)
      warnings.push_back("install.cfg [INI\\Registry] Count=" + std::to_string(config.IniRegCount) +
                         " is more than any configuration needs; only the first " +
                         std::to_string(kMostIniRegEntries) + " entries are used");
    if (!config.Destination.Problem.empty())
      warnings.push_back("install.cfg \"Main Directory\": " + config.Destination.Problem +
                         ", so the fallback folder is the destination");
    if (description["destination"].contains("refused"))
      warnings.push_back(
          "install.cfg \"Main Directory\": " + description["destination"]["refused"].get<std::string>() +
          "; setup stays on the destination page until another folder is chosen");
    for (const InstallLineWarning& w : LintInstallFileList(install_files))
      warnings.push_back("finstall.cfg line " + std::to_string(w.line) + ": " + w.text);
    for (const RefusedTarget& refused : resolved.Refused)
      warnings.push_back("finstall.cfg line " + std::to_string(refused.Line + 1) +
                         " is refused: " + refused.Reason);
    for (const json& entry : description["ini_registry"])
      if (entry.contains("refused"))
        warnings.push_back("install.cfg INIREG " + std::to_string(entry["n"].get<size_t>()) +
                           " is refused: " + entry["refused"].get<std::string>());
    // Each warning is printed to standard error through TerminalText and is also stored in the
    // description, so --json output carries the warnings too.
    for (const json& w : warnings)
      std::cerr << "tavora: warning: " << TerminalText(w.get<std::string>()) << "\n";
    description["warnings"] = warnings;
    // Text mode prints the AnsiJson form, while JSON mode prints the description unchanged.
    if (as_json)
      PrintJson(description);
    else
      PrintText(AnsiJson(description));  // every name and value in UTF-8, as the JSON has them
  });
}

}  // namespace tavora::tools
