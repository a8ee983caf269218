#include <unistd.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <string_view>
#include <vector>

#include "platform/Environment.h"
#include "platform/PlatformError.h"
#include "platform/WineServer.h"
#include "tools/Command.h"
#include "tools/TextOutput.h"
#include "tools/Unattended.h"

namespace tavora::tools {

bool StdoutIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}
bool StdinIsTerminal() {
  return ::isatty(STDIN_FILENO) == 1;
}

namespace {

// The commands in the order --help lists them.
constexpr std::array kCommands = {
    InstallEnv,             // env
    InstallPath,            // path
    InstallIni,             // ini
    InstallReg,             // reg
    InstallCodec,           // codec
    InstallArchive,         // archive
    InstallPack,            // pack
    InstallVolumeCommands,  // list, test, extract
    InstallLnk,             // lnk
    InstallConfig,          // config
    InstallInstall,         // install
    InstallLicense,         // license
    InstallUninstall,       // uninstall
    InstallInstalled,       // installed
    InstallVerify,          // verify
};

// Commands that only look at the environment: they never create a missing root.
constexpr std::array<std::string_view, 9> kReadOnlyCommands = {
    "env", "path", "list", "test", "config", "installed", "license", "pack", "verify"};
// Commands that work on host folders and media only: the root is none of their business, so
// they neither make nor mention a missing one (license expands into a private root of its own).
constexpr std::array<std::string_view, 4> kRootless = {"list", "test", "license", "pack"};
// Commands whose DIST argument is a medium.
constexpr std::array<std::string_view, 5> kMediumCommands = {"list", "test", "extract", "install", "license"};

template <size_t N>
bool Selected(const CLI::App& app, const std::array<std::string_view, N>& names) {
  for (const CLI::App* sub : app.get_subcommands())
    if (std::find(names.begin(), names.end(), sub->get_name()) != names.end()) return true;
  return false;
}

// A DIST that names no medium ends the command with one message, before any root is made.
void CheckMedium(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands()) {
    if (std::find(kMediumCommands.begin(), kMediumCommands.end(), sub->get_name()) == kMediumCommands.end())
      continue;
    std::vector<std::string> dists;
    if (const CLI::Option* dist = sub->get_option_no_throw("DIST")) {
      dists = dist->results();
    } else if (const CLI::Option* dist_and_dir = sub->get_option_no_throw("DIST... DIR")) {
      dists = dist_and_dir->results();  // extract: the last one is where the files go
      if (!dists.empty()) dists.pop_back();
    }
    if (dists.empty()) continue;
    if (const std::string problem = NotAMedium(dists); !problem.empty()) throw ExitRequest{1, problem};
  }
}

bool OnlyReads(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands()) {
    const std::string& name = sub->get_name();
    // env --create is the one way of making a root without changing anything in it.
    if (name == "env" && sub->count("--create") > 0) return false;
    if (std::find(kReadOnlyCommands.begin(), kReadOnlyCommands.end(), name) != kReadOnlyCommands.end())
      return true;
  }
  return false;
}

// A root that does not exist is created by the commands that write (and they say so once); the
// commands that only read leave it missing and say how to make it.
void UseRoot(const CLI::App& app, const std::string& option) {
  const std::filesystem::path root =
      option.empty() ? Environment::DefaultRoot() : std::filesystem::path(option);
  std::error_code ec;
  const bool existed = std::filesystem::exists(root, ec);
  Environment::Use(root, false);
  CheckMedium(app);
  if (OnlyReads(app)) {
    if (!existed && !Selected(app, kRootless))
      std::cerr << "tavora: the root " << root.string() << " does not exist (nothing was created); "
                << "'tavora --root " << root.string() << " env --create' makes it\n";
    return;
  }
  Environment::Use(root, true);
  if (!existed) std::cerr << "tavora: created the root " << root.string() << "\n";
}

// Every command's help ends with its own exit codes: install and uninstall bring theirs (they
// also end with 3); every other command gets the three that all share.
void AddExitCodeFooters(CLI::App& app) {
  constexpr std::string_view kPlainExitCodes = "Exit codes: 0 done; 1 failed; 2 usage error.";
  for (CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    const std::string footer = sub->get_footer();
    if (footer.find("Exit codes:") == std::string::npos)
      sub->footer(footer.empty() ? std::string(kPlainExitCodes)
                                 : footer + "\n\n" + std::string(kPlainExitCodes));
    AddExitCodeFooters(*sub);
  }
}

// The global options may follow the command's name too (tavora install --root PREFIX DIST, tavora
// reg query --root PREFIX KEY): they are taken to the front, where the parser reads them, before
// any "--" (after which every word is an argument). The order of the other words is kept.
std::vector<std::string> GlobalOptionsFirst(int argc, char** argv) {
  std::vector<std::string> global, rest;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options_end) {
      rest.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
      rest.push_back(arg);
    } else if (arg == "--root" && i + 1 < argc) {
      global.push_back(arg);
      global.push_back(argv[++i]);
    } else if (arg.starts_with("--root=") || arg == "--wine-stop") {
      global.push_back(arg);
    } else {
      rest.push_back(arg);
    }
  }
  std::vector<std::string> all = {argv[0]};
  all.insert(all.end(), global.begin(), global.end());
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

// The number of single-character edits between a and b.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The word in the place of the command, when it names none: "'instal' is not a command; did you
// mean 'install'?", or where the commands are listed when no name is near. Empty when the
// command is known or there is none (CLI11 then says what is missing).
std::string UnknownCommandMessage(const CLI::App& app, int argc, char** argv) {
  std::string word;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--root") {
      ++i;  // its value
      continue;
    }
    if (arg.starts_with("-")) continue;
    word = arg;
    break;
  }
  if (word.empty()) return {};
  std::string nearest;
  size_t best = std::string::npos;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (sub->get_name() == word) return {};
    const size_t distance = EditDistance(word, sub->get_name());
    if (distance < best) {
      best = distance;
      nearest = sub->get_name();
    }
  }
  if (!nearest.empty() && best <= std::max<size_t>(2, word.size() / 3))
    return "'" + word + "' is not a command; did you mean '" + nearest + "'?";
  return "'" + word + "' is not a command; 'tavora --help' lists the commands";
}

}  // namespace
}  // namespace tavora::tools

int main(int argc, char** argv) {
  using namespace tavora;
  CLI::App app{
      "tavora: the command-line tool of Tavora Setup. It works on a Windows environment kept in a\n"
      "host folder (the root): registry, profile files, archives, volume sets and configurations."};
  app.name("tavora");  // not the path it was started by, in the usage lines
  app.set_version_flag("--version", std::string("tavora ") + TAVORA_VERSION);
  app.require_subcommand(1);
  std::string root;
  app.add_option("--root", root,
                 "Root folder of the Windows environment (default: $TAVORA_ROOT, else "
                 "$XDG_DATA_HOME/tavora)")
      ->type_name("DIR");
  bool wine_stop = false;
  app.add_flag("--wine-stop", wine_stop,
               "In a Wine prefix, wait for its running wineserver to end (wineserver -w) before "
               "changing the registry, instead of refusing");
  app.parse_complete_callback([&] {
    tools::UseRoot(app, root);
    SetWineStop(wine_stop);
  });
  for (tools::CommandInstaller install : tools::kCommands) install(app);
  tools::AddExitCodeFooters(app);
  std::vector<std::string> words = tools::GlobalOptionsFirst(argc, argv);
  std::vector<char*> word_pointers;
  for (std::string& word : words) word_pointers.push_back(word.data());
  argc = static_cast<int>(word_pointers.size());
  argv = word_pointers.data();
  if (const std::string unknown = tools::UnknownCommandMessage(app, argc, argv); !unknown.empty()) {
    std::cerr << "tavora: " << unknown << "\n";
    return 2;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "tavora: " << e.what() << "\n";
    std::cerr << "Run 'tavora --help' for usage.\n";
    return 2;
  } catch (const tools::UsageError& e) {
    std::cerr << "tavora: " << tools::MessageText(e.what()) << "\n";
    return 2;
  } catch (const tools::ExitRequest& e) {
    if (!e.message.empty()) std::cerr << "tavora: " << tools::MessageText(e.message) << "\n";
    return e.code;
  } catch (const std::exception& e) {
    std::cerr << "tavora: " << tools::MessageText(DescribeError(e)) << "\n";
    return 1;
  }
  return 0;
}
