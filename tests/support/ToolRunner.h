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

// Runs a program with arguments, feeding stdin_text, and collects its exit code and output.
ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& stdin_text = {});

#ifdef TAVORA_TOOL
// Runs the built tavora.
inline ToolResult RunTool(const std::vector<std::string>& args, const std::string& stdin_text = {}) {
  return RunProgram(TAVORA_TOOL, args, stdin_text);
}
#endif

}  // namespace tavora::test
