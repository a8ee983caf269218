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
#include "platform/Environment.h"
#include "state/Global.h"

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

  Global.InstallFiles = lines;
  PlainDestinationEdit main_dir("C:\\Apps\\Fuzz");
  ResolveTargets(main_dir);
  Check(Global.TargetFiles.size() == non_empty);
  Check(main_dir.Text() == "C:\\Apps\\Fuzz\\");

  for (const std::string& line : lines) {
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
  Global = SetupState{};
  return 0;
}
