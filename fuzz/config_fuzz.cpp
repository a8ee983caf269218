// The record parsers of install.cfg and finstall.cfg on any input, each line taken as a
// finstall.cfg line, a [Desktop] entry, an INIREG entry, a font-style list and a program path.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/DesktopEntry.h"
#include "engine/Destinations.h"
#include "engine/FontStyles.h"
#include "engine/IniRegEntry.h"
#include "engine/InstallFileList.h"
#include "engine/Ownership.h"
#include "platform/Environment.h"
#include "platform/WinPath.h"

namespace {

// The destinations ask for the Windows folder, so the target needs an environment of its own.
struct TempEnvironment {
  TempEnvironment() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tavora-config-fuzz-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    root = tmpl;
    tavora::Environment::Use(root);
  }
  ~TempEnvironment() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::filesystem::path root;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavora;
  static TempEnvironment environment;
  const std::string text(reinterpret_cast<const char*>(data), size);

  StringList lines = SplitTextLines(text);
  std::string joined;
  size_t non_empty = 0;
  for (const std::string& line : lines) {
    Check(line.find_first_of("\r\n") == std::string::npos);
    joined += line + "\n";
    non_empty += line.empty() ? 0 : 1;
  }
  Check(SplitTextLines(joined) == lines);

  const ResolvedTargets resolved = ResolveTargets(lines, "C:\\Apps\\Fuzz");
  // Each non-empty line is a target or refused; no target is taken from the current folder.
  Check(resolved.Targets.size() + resolved.Refused.size() == non_empty);
  for (const std::string& target : resolved.Targets)
    Check(IsFullPath(target) || winpath::FolderPart(target).empty());
  for (const RefusedTarget& refused : resolved.Refused)
    Check(refused.Line < lines.size() && !lines[refused.Line].empty() && !refused.Reason.empty());
  Check(resolved.InstallDir == "C:\\Apps\\Fuzz\\");
  const std::string& main_dir = resolved.InstallDir;

  for (const std::string& line : lines) {
    // The tokens and the file part put back together give the line again.
    const InstallLine parsed = ParseInstallLine(line);
    std::string rebuilt;
    for (size_t i = 0; i < parsed.FolderTokens.size(); ++i) rebuilt += parsed.FolderTokens[i] + "?";
    Check(rebuilt.size() + parsed.FilePart.size() == line.size());
    Check(parsed.FilePart.find_first_of("\t,") == std::string::npos);

    DesktopEntry d = ParseDesktopEntry(line);
    for (const std::string* field :
         {&d.ProgramName, &d.RunProgram, &d.StartMenu, &d.Desktop, &d.QuickLaunch, &d.Unused, &d.Folder})
      Check(field->find(',') == std::string::npos);
    Check(line.starts_with(d.ProgramName));
    (void)ExpandPathMacro(d.RunProgram, main_dir);

    IniRegEntry r = ParseIniRegEntry(line);
    Check(r.Location.find(',') == std::string::npos && r.Ident.find(',') == std::string::npos);
    Check(r.Location.ends_with(r.RegistryKeyPath()));
    (void)r.IsIni();

    Check(StrToFontStyles(line) <= (fsBold | fsItalic | fsUnderline | fsStrikeOut));
  }
  return 0;
}
