#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <vector>

#include "platform/Environment.h"
#include "platform/PlatformError.h"
#include "platform/WineServer.h"
#include "tools/Command.h"

namespace tavora::tools {

namespace {
std::vector<std::pair<int, CommandInstaller>>& Installers() {
  static std::vector<std::pair<int, CommandInstaller>> list;
  return list;
}
}  // namespace

int RegisterCommand(int order, CommandInstaller installer) {
  Installers().emplace_back(order, installer);
  return order;
}

bool StdoutIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}
bool StdinIsTerminal() {
  return ::isatty(STDIN_FILENO) == 1;
}

}  // namespace tavora::tools

int main(int argc, char** argv) {
  using namespace tavora;
  CLI::App app{
      "tavora: the command-line tool of Tavora Setup. It works on a Windows environment kept in a\n"
      "host folder (the root): registry, profile files, archives, volume sets and configurations."};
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
    Environment::Use(root.empty() ? Environment::DefaultRoot() : std::filesystem::path(root));
    SetWineStop(wine_stop);
  });

  auto& installers = tools::Installers();
  std::stable_sort(installers.begin(), installers.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : installers) entry.second(app);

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
    std::cerr << "tavora: " << e.what() << "\n";
    return 2;
  } catch (const tools::ExitRequest& e) {
    if (!e.message.empty()) std::cerr << "tavora: " << e.message << "\n";
    return e.code;
  } catch (const std::exception& e) {
    std::cerr << "tavora: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
