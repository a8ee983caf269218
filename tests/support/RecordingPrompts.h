#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "platform/Prompts.h"

namespace tavora::test {

// Keeps every prompt shown (id and text) and answers from a script, in order; when the script
// runs out it answers OK / No / Cancel.
class RecordingPrompts : public Prompts {
 public:
  struct Shown {
    std::string id;
    std::string text;
  };
  std::vector<Shown> shown;
  std::deque<PromptAnswer> answers;
  std::deque<std::string> inputs;  // answers of Input; an empty deque cancels

  void Message(std::string_view id, const std::string& text) override;
  PromptAnswer AskYesNoAll(std::string_view id, const std::string& text) override;
  bool ErrorOkCancel(std::string_view id, const std::string& text) override;
  bool Input(std::string_view id, const std::string& caption, const std::string& prompt,
             std::string& value) override;
};

// Records the commands instead of running them; RunAndWait answers with exit_code.
class RecordingLauncher : public ProcessLauncher {
 public:
  std::vector<std::string> runs, opens;
  int restarts = 0;
  int exit_code = 0;
  bool allow_restart = true;
  int RunAndWait(const std::string& command_line, int) override {
    runs.push_back(command_line);
    return exit_code;
  }
  bool OpenWithShell(const std::string& file, const std::string& parameters, const std::string& folder,
                     int) override {
    opens.push_back(file + "|" + parameters + "|" + folder);
    return true;
  }
  bool RequestRestart() override {
    ++restarts;
    return allow_restart;
  }
};

}  // namespace tavora::test
