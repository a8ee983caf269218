/*
 * Runs a test program as a child process. RunProgram writes standard input to a file in a fresh
 * temporary folder and spawns the program with descriptors 0, 1 and 2 opened on files in that
 * folder. It waits for the program, with an optional deadline, then reads both output files back
 * and removes the folder. ReadHostFile does the reading for both outputs.
 */
#include "support/ToolRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace tavora::test {

std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  const std::string& stdin_text = options.stdin_text;
  // Files rather than pipes: no risk of a deadlock on large outputs.
  std::string dir_tmpl = (std::filesystem::temp_directory_path() / "tavora-run-XXXXXX").string();
  // mkdtemp fills in the template; the in, out and err files last only as long as this call.
  std::string dir = ::mkdtemp(dir_tmpl.data());
  const std::string in_path = dir + "/in", out_path = dir + "/out", err_path = dir + "/err";
  std::ofstream(in_path, std::ios::binary) << stdin_text;

  std::vector<std::string> argv_storage{program};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into argv_storage, which outlives the spawn. argv[0] is the program exactly as
  // given, and the vector ends with the nullptr that exec needs.
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the child before exec and in the order they were added, so the three
  // standard descriptors are replaced before the optional chdir.
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!options.working_folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.working_folder.c_str());
  ToolResult result;
  pid_t pid = 0;
  // A relative program path is the test's, not the working folder's; a bare name is looked up.
  const std::string path =
      program.find('/') == std::string::npos ? program : std::filesystem::absolute(program).string();
  if (posix_spawnp(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    for (;;) {
      // With no timeout, waitpid blocks until the child ends. With a timeout it returns at once,
      // and the loop polls every 20 ms until the deadline.
      const pid_t done = ::waitpid(pid, &status, options.timeout_seconds > 0 ? WNOHANG : 0);
      // Stops when the child has been reaped or waitpid fails for a reason other than EINTR; an
      // interrupted wait simply loops.
      if (done == pid || (done < 0 && errno != EINTR)) break;
      if (done == 0 && std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);  // a hung run fails the test instead of the whole suite
        ::waitpid(pid, &status, 0);
        break;
      }
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A run ended by a signal reports 128 plus the signal number, e.g. 137 after the timeout's
    // SIGKILL. If the spawn fails, exit_code stays -1 and both outputs read as empty.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadHostFile(out_path);
  result.err = ReadHostFile(err_path);
  // The temporary folder is removed whether or not the program ran.
  std::filesystem::remove_all(dir);
  return result;
}

}  // namespace tavora::test
