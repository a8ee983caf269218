#include <unistd.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <string_view>

#include "platform/Environment.h"
#include "platform/PlatformError.h"
#include "platform/WineServer.h"
#include "tools/Command.h"
#include "tools/TextOutput.h"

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
};

// Commands that only look at the environment: they never create a missing root.
constexpr std::array<std::string_view, 6> kReadOnlyCommands = {"env",  "path",   "list",
                                                               "test", "config", "installed"};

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
  if (OnlyReads(app)) {
    Environment::Use(root, false);
    if (!existed)
      std::cerr << "tavora: the root " << root.string() << " does not exist (nothing was created); "
                << "'tavora --root " << root.string() << " env --create' makes it\n";
    return;
  }
  Environment::Use(root, true);
  if (!existed) std::cerr << "tavora: created the root " << root.string() << "\n";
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
