#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace tavora::test {

struct ToolResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// The whole content of a host file; empty when it cannot be read.
std::string ReadHostFile(const std::filesystem::path& path);

struct RunOptions {
  std::string stdin_text;                // fed on standard input (never a terminal)
  std::filesystem::path working_folder;  // empty: the test's own
  int timeout_seconds = 0;               // 0: none; else the program is killed (exit 128 + 9)
};

// The one way the tests run a program: with arguments (no shell), standard input from
// options.stdin_text, and its exit code, standard output and standard error collected.
ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options);
inline ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::string& stdin_text = {}) {
  return RunProgram(program, args, RunOptions{stdin_text, {}, 0});
}

#ifdef TAVORA_TOOL
// Runs the built tavora.
inline ToolResult RunTool(const std::vector<std::string>& args, const std::string& stdin_text = {}) {
  return RunProgram(TAVORA_TOOL, args, stdin_text);
}
inline ToolResult RunTool(const std::vector<std::string>& args, const RunOptions& options) {
  return RunProgram(TAVORA_TOOL, args, options);
}
// Runs the built tavora on the environment at root: --root root, then the arguments.
inline ToolResult RunToolOn(const std::filesystem::path& root, const std::vector<std::string>& args,
                            const RunOptions& options = {}) {
  std::vector<std::string> all{"--root", root.string()};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram(TAVORA_TOOL, all, options);
}
#endif

}  // namespace tavora::test
