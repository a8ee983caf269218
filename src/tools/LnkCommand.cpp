// tavora lnk: show and make shell links (.lnk), so a packager can check a link by hand.
#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/ShellLink.h"
#include "platform/WinPath.h"
#include "tools/Command.h"
#include "tools/TextOutput.h"

namespace tavora::tools {
namespace {

// Implements tavora lnk with two subcommands that share one static LnkOptions filled by the
// parser. show loads a link and converts its Windows-1252 strings to UTF-8 through LinkJson. It
// prints either that JSON or a short text form. create converts each UTF-8 argument to
// Windows-1252, defaults the working folder to the folder part of the target, and saves the link.
struct LnkOptions {
  std::string file;
  bool json = false;
  std::string target, working_dir, icon, arguments, output;
  bool working_dir_given = false;
  int icon_index = 0;
};

// Link strings are Windows-1252; what a terminal or a JSON reader gets is UTF-8.
nlohmann::json LinkJson(const ShellLink& link) {
  return {
      {"target", AnsiToUtf8(link.target)},
      {"working_folder", AnsiToUtf8(link.working_directory)},
      {"icon_location", AnsiToUtf8(link.icon_location)},
      {"icon_index", link.icon_index},
      {"arguments", AnsiToUtf8(link.arguments)},
      {"description", AnsiToUtf8(link.description)},
      {"relative_path", AnsiToUtf8(link.relative_path)},
      {"file_attributes", link.file_attributes},
      {"file_size", link.file_size},
      {"creation_time", link.creation_time},
      {"access_time", link.access_time},
      {"write_time", link.write_time},
      {"show_command", link.show_command},
  };
}

// AnsiArgument gets the option's name as well, so a conversion failure can name the argument.
std::string Ansi(const std::string& text, const char* what) {
  return AnsiArgument(text, what);
}

}  // namespace

void InstallLnk(CLI::App& app) {
  // A static is used because the callbacks are captureless lambdas; they read the values the
  // parser wrote into it.
  static LnkOptions opt;
  auto* lnk = app.add_subcommand("lnk", "Show and make shell links (.lnk files)");
  // A bare "tavora lnk" with neither show nor create is rejected by the parser.
  lnk->require_subcommand(1);

  auto* show = lnk->add_subcommand("show", "Print the target, working folder and icon location of a link");
  show->add_option("FILE", opt.file,
                   "Windows path of the link (a relative path starts at the current folder)")
      ->required();
  show->add_flag("--json", opt.json, "Print JSON (strings converted from Windows-1252 to UTF-8)");
  show->callback([] {
    ShellLink link = LoadShellLink(Ansi(opt.file, "FILE"));
    nlohmann::json out = LinkJson(link);
    if (opt.json) {
      std::cout << out.dump(2) << "\n";
      return;
    }
    std::cout << "target:          " << out["target"].get<std::string>() << "\n";
    std::cout << "working folder:  " << out["working_folder"].get<std::string>() << "\n";
    std::cout << "icon location:   " << out["icon_location"].get<std::string>();
    // The index is appended only when there is an icon location, e.g. "C:\APP\APP.ICO,2"; with
    // none the line stays empty.
    if (!link.icon_location.empty()) std::cout << "," << link.icon_index;
    std::cout << "\n";
    if (!link.arguments.empty())
      std::cout << "arguments:       " << out["arguments"].get<std::string>() << "\n";
  });

  auto* create = lnk->add_subcommand(
      "create", "Make a link as the installer makes it (text is UTF-8 and is stored as Windows-1252)");
  create->add_option("--target", opt.target, "Windows path of the program the link starts")->required();
  create
      ->add_option("--working-dir", opt.working_dir,
                   "Working folder (default: the folder part of the target)")
      ->each([](const std::string&) { opt.working_dir_given = true; });
  create->add_option("--icon", opt.icon, "Icon location (default: none, the target's own icon)");
  create->add_option("--icon-index", opt.icon_index, "Index of the icon in the icon location")
      ->default_val(0);
  create->add_option("--arguments", opt.arguments, "Command-line arguments");
  create->add_option("-o,--output", opt.output, "Windows path of the link to write (replaced if it exists)")
      ->required();
  create->callback([] {
    ShellLink link;
    link.target = Ansi(opt.target, "--target");
    // Without --working-dir the link starts in the folder that holds its target.
    link.working_directory =
        opt.working_dir_given ? Ansi(opt.working_dir, "--working-dir") : winpath::FolderPart(link.target);
    link.icon_location = Ansi(opt.icon, "--icon");
    link.icon_index = opt.icon_index;
    link.arguments = Ansi(opt.arguments, "--arguments");
    std::string output = Ansi(opt.output, "--output");
    SaveShellLink(output, link);
  });
}

}  // namespace tavora::tools
