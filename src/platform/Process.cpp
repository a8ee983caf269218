#include "platform/Process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/WinPath.h"

extern char** environ;

namespace fs = std::filesystem;

namespace tavora {

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size()) {
      char c = line[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        size_t n = 0;
        while (i < line.size() && line[i] == '\\') ++n, ++i;
        if (i < line.size() && line[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(n, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';  // "" inside quotes is a literal quote
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += c;
      ++i;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::vector<ProgramCandidate> ProgramCandidates(std::string_view line) {
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start);
  std::vector<ProgramCandidate> candidates;
  if (line.front() == '"') {
    const size_t close = line.find('"', 1);
    const std::string_view program = line.substr(1, close == std::string_view::npos ? close : close - 1);
    const std::string_view rest =
        close == std::string_view::npos ? std::string_view() : line.substr(close + 1);
    candidates.push_back({std::string(program), std::string(rest)});
    return candidates;
  }
  for (size_t at = 0; at < line.size(); ++at) {
    if (line[at] != ' ' && line[at] != '\t') continue;
    // A name never ends in a blank: a run of blanks ends one name.
    if (line[at - 1] == ' ' || line[at - 1] == '\t') continue;
    candidates.push_back({std::string(line.substr(0, at)), std::string(line.substr(at + 1))});
  }
  std::string_view whole = line;
  while (!whole.empty() && (whole.back() == ' ' || whole.back() == '\t')) whole.remove_suffix(1);
  if (candidates.empty() || candidates.back().Program != whole)
    candidates.push_back({std::string(whole), {}});
  return candidates;
}

namespace {

int Spawn(const std::vector<std::string>& argv, const fs::path& cwd, bool wait,
          const std::vector<std::string>& extra_env = {}) {
  // extra_env ("NAME=value") replaces those names in our environment for the child.
  std::vector<std::string> env_text = extra_env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const std::string& x : extra_env)
      replaced =
          replaced || entry.substr(0, entry.find('=') + 1) == std::string_view(x).substr(0, x.find('=') + 1);
    if (!replaced) env_text.emplace_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> raw;
  for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  int rc =
      posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), extra_env.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  if (!wait) return 0;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

// Windows looks for a program in the current folder, then along the path; a name without an
// extension means .exe.
fs::path FindProgram(const std::string& program) {
  std::vector<std::string> candidates{program};
  if (winpath::NamePart(program).find('.') == std::string::npos) candidates.push_back(program + ".exe");
  for (const auto& c : candidates) {
    if (FileExists(c)) return Environment::Current().HostPath(c);
    if (winpath::FolderPart(c).empty() && FileExists(GetWindowsDirectory() + "\\" + c))
      return Environment::Current().HostPath(GetWindowsDirectory() + "\\" + c);
  }
  return {};
}

// A Windows program (a PE file starts with "MZ"); in a Wine prefix Wine runs it.
bool IsWindowsProgram(const fs::path& host) {
  char magic[2] = {};
  std::ifstream in(host, std::ios::binary);
  return in.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

// The command that starts program in the current environment: through wine with the prefix
// for a Windows program in a Wine prefix, else the program itself. Empty when the host cannot
// run it.
std::vector<std::string> HostCommand(const fs::path& program, std::vector<std::string>& env) {
  const Environment& current = Environment::Current();
  if (current.IsWinePrefix() && IsWindowsProgram(program)) {
    env.push_back("WINEPREFIX=" + current.Root().string());
    return {"wine", program.string()};
  }
  struct stat st {};
  if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR)) return {};
  return {program.string()};
}

HostProcessLauncher& HostLauncher() {
  static HostProcessLauncher launcher;
  return launcher;
}

ProcessLauncher*& CurrentLauncher() {
  static ProcessLauncher* launcher = nullptr;
  return launcher;
}

}  // namespace

int HostProcessLauncher::RunAndWait(const std::string& command_line, int) {
  try {
    for (const ProgramCandidate& candidate : ProgramCandidates(command_line)) {
      fs::path program = FindProgram(candidate.Program);
      if (program.empty()) continue;
      std::vector<std::string> env;
      std::vector<std::string> command = HostCommand(program, env);
      if (command.empty()) return -1;
      // The arguments are Windows-1252 text; a host program and Wine (which reads its arguments in
      // the host's code page) take them in UTF-8.
      for (const std::string& arg : SplitCommandLine(candidate.Arguments)) command.push_back(AnsiToUtf8(arg));
      return Spawn(command, Environment::Current().HostPath(GetCurrentDir()), true, env);
    }
  } catch (const PlatformError&) {
  }
  return -1;
}

// A program the host can start itself: an executable file that begins as a host program does
// (an ELF image or a script with "#!"). A Windows program (MZ) is not one.
static bool IsHostProgram(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR)) return false;
  char magic[4] = {};
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  const size_t n = std::fread(magic, 1, sizeof magic, file);
  std::fclose(file);
  return (n == 4 && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F') ||
         (n >= 2 && magic[0] == '#' && magic[1] == '!');
}

bool HostProcessLauncher::OpenWithShell(const std::string& file, const std::string& parameters,
                                        const std::string& folder, int) {
  try {
    // As the shell does: a relative file is found in the working folder, which the program
    // also starts in.
    const std::string windows_file =
        folder.empty() || winpath::IsAbsolute(file) || (file.size() >= 2 && file[1] == ':')
            ? file
            : winpath::WithTrailingBackslash(folder) + file;
    const fs::path host = Environment::Current().HostPath(windows_file);
    std::error_code ec;
    if (!fs::exists(host, ec)) return false;
    const fs::path cwd = folder.empty() ? fs::path() : Environment::Current().HostPath(folder);
    std::string extension = winpath::ToUpper(winpath::NamePart(windows_file));
    extension = extension.size() >= 4 ? extension.substr(extension.size() - 4) : std::string();
    // In a Wine prefix a program starts as Windows would start it: a Windows program through
    // Wine, a host program directly; documents still go to the desktop's opener.
    if (Environment::Current().IsWinePrefix()) {
      std::vector<std::string> env;
      std::vector<std::string> command = HostCommand(host, env);
      if (!command.empty()) {
        for (const std::string& arg : SplitCommandLine(parameters)) command.push_back(AnsiToUtf8(arg));
        return Spawn(command, cwd, false, env) == 0;
      }
    }
    if (extension == ".EXE" && IsHostProgram(host)) {
      std::vector<std::string> argv{host.string()};
      for (const std::string& arg : SplitCommandLine(parameters)) argv.push_back(AnsiToUtf8(arg));
      return Spawn(argv, cwd, false) == 0;
    }
    // Documents (and programs the host cannot run) go to the desktop's opener, which takes a
    // file and nothing else.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
    return Spawn({"xdg-open", host.string()}, cwd, false) == 0;
  } catch (const PlatformError&) {
    return false;
  }
}

bool HostProcessLauncher::RequestRestart() {
  const char* command = std::getenv("TAVORA_REBOOT_COMMAND");
  if (!command || !*command) return false;
  return Spawn({"/bin/sh", "-c", command}, {}, true) == 0;
}

ProcessLauncher& GetProcessLauncher() {
  return CurrentLauncher() ? *CurrentLauncher() : HostLauncher();
}

void SetProcessLauncher(ProcessLauncher* launcher) {
  CurrentLauncher() = launcher;
}

}  // namespace tavora
