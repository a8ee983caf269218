// tavora ini: read and write profile (INI) files with the semantics the installer uses.
#include <unistd.h>

#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/Ansi.h"
#include "platform/ProfileFile.h"
#include "tools/Command.h"
#include "tools/TextOutput.h"

namespace tavora::tools {
namespace {

// One options object serves all four subcommands. CLI11 binds each subcommand's arguments to these
// same fields, and require_subcommand(1) lets exactly one callback run.
struct IniOptions {
  std::string file, section, key, value;
  // Unset unless --default is given, so a missing key can be told apart from an empty default.
  std::optional<std::string> default_value;
  bool json = false;
};

// The file, names and value as typed (UTF-8), as the product's Windows-1252 text.
void TypedInAnsi(IniOptions& opt) {
  // Every field goes through AnsiArgument, including fields the chosen subcommand does not use.
  opt.file = AnsiArgument(opt.file, "FILE");
  opt.section = AnsiArgument(opt.section, "SECTION");
  opt.key = AnsiArgument(opt.key, "KEY");
  opt.value = AnsiArgument(opt.value, "VALUE");
  if (opt.default_value) opt.default_value = AnsiArgument(*opt.default_value, "--default");
}

void PrintList(const std::vector<std::string>& items, bool json) {
  if (json) {
    // JSON mode prints the whole list as one array; text mode prints one item per line through
    // TerminalText.
    PrintJson(nlohmann::json(items));
    return;
  }
  for (const std::string& item : items) std::cout << TerminalText(item) << "\n";
}

// Why a name or value would forge structure in the file (a new section, a comment, a second
// key, a line break), or an empty text when it is safe to write.
std::string ForgedStructure(const std::string& text, bool section, bool value) {
  // Control characters are refused in every part, with tab as the only exception.
  for (unsigned char c : text)
    if (c < 32 && c != '\t') return "holds a control character or line break";
  // A value only has to stay on one line, so "=", ";" and brackets are accepted in it.
  if (value) return {};
  if (text.empty()) return "is empty";
  if (text.front() == ';') return "starts with \";\", which makes a comment";
  if (section && text.find_first_of("[]") != std::string::npos) return "holds \"[\" or \"]\"";
  if (!section && text.front() == '[') return "starts with \"[\", which makes a section";
  // The first "=" on a line splits name from value, so a key "a=b" with value "c" would read back
  // as key "a" with value "b=c".
  if (!section && text.find('=') != std::string::npos) return "holds \"=\", which ends a key name";
  return {};
}

}  // namespace

void InstallIni(CLI::App& app) {
  // Static so that the bound fields outlive this function; the capture-less callbacks read it
  // directly.
  static IniOptions opt;
  auto* ini = app.add_subcommand(
      "ini",
      "Read and write profile (INI) files as the installer does: names without case, the first \"=\" "
      "splits, a file name without a folder lies in the Windows folder");
  ini->require_subcommand(1);

  auto* get = ini->add_subcommand("get", "Print the value of KEY in SECTION (exit 1 when it is missing)");
  get->add_option("FILE", opt.file, "Windows path of the INI file")->required();
  get->add_option("SECTION", opt.section, "Section name, without brackets; case does not matter")->required();
  get->add_option("KEY", opt.key, "Key name; case does not matter")->required();
  get->add_option("--default", opt.default_value, "Print this when the key is missing, and succeed");
  get->callback([] {
    TypedInAnsi(opt);
    std::optional<std::string> v = ReadProfileValue(opt.file, opt.section, opt.key);
    // The default applies only when ReadProfileValue finds nothing.
    if (!v && opt.default_value) v = opt.default_value;
    if (!v)
      throw ExitRequest{
          1, "no key \"" + opt.key + "\" in section [" + opt.section + "] of " + ProfileFilePath(opt.file)};
    // A script reading the value gets it whole (in UTF-8); a person at a terminal never gets raw
    // controls.
    std::cout << (::isatty(STDOUT_FILENO) ? TerminalText(*v) : AnsiToUtf8(*v)) << "\n";
  });

  auto* set = ini->add_subcommand("set", "Write KEY=VALUE into SECTION, creating the file when missing");
  set->add_option("FILE", opt.file, "Windows path of the INI file")->required();
  set->add_option("SECTION", opt.section, "Section name, without brackets; case does not matter")->required();
  set->add_option("KEY", opt.key, "Key name; case does not matter")->required();
  set->add_option("VALUE", opt.value)->required();
  set->callback([] {
    TypedInAnsi(opt);
    // Each part refers to the converted option text, so the check sees exactly what
    // WriteProfileString will receive.
    struct Part {
      const char* what;
      const std::string& text;
      bool section, value;
    } parts[] = {{"section name", opt.section, true, false},
                 {"key name", opt.key, false, false},
                 {"value", opt.value, false, true}};
    // The first part found unsafe ends the command with exit 1, and nothing is written.
    for (const Part& p : parts)
      if (std::string why = ForgedStructure(p.text, p.section, p.value); !why.empty())
        throw ExitRequest{1, std::string("the ") + p.what + " \"" + p.text + "\" " + why};
    WriteProfileString(opt.file, opt.section, opt.key, opt.value);
  });

  auto* keys = ini->add_subcommand("keys", "List the key names of SECTION in file order");
  keys->add_option("FILE", opt.file, "Windows path of the INI file")->required();
  keys->add_option("SECTION", opt.section, "Section name, without brackets; case does not matter")
      ->required();
  keys->add_flag("--json", opt.json, "Print a JSON array");
  keys->callback([] {
    TypedInAnsi(opt);
    PrintList(ReadProfileSection(opt.file, opt.section), opt.json);
  });

  auto* sections = ini->add_subcommand("sections", "List the sections in file order");
  sections->add_option("FILE", opt.file, "Windows path of the INI file")->required();
  sections->add_flag("--json", opt.json, "Print a JSON array");
  sections->callback([] {
    TypedInAnsi(opt);
    PrintList(ReadProfileSections(opt.file), opt.json);
  });
}

}  // namespace tavora::tools
