#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/Prompts.h"

namespace tavora::tools {

// The questions of an unattended run: --yes-all and --no-all answer every Yes/No/All question
// (the answer is listed with the question), the question after a failed installation run is
// answered by --keep-partial, a refused run is left to the command's error message, and
// everything else goes to the terminal prompts underneath.
// Every message box shown is kept for the result.
class AnsweringPrompts : public Prompts {
 public:
  AnsweringPrompts(Prompts& terminal, std::optional<PromptAnswer> answer, bool keep_partial)
      : terminal_(terminal), answer_(answer), keep_partial_(keep_partial) {}

  std::vector<std::string> messages;  // texts of the message boxes, in order
  std::vector<std::string> answered;  // "No: TEXT" for each question answered No

  void Message(std::string_view id, const std::string& text) override {
    messages.push_back(text);
    // A refused run ends the command with this text as its error: said once, there.
    if (id == "install.refused" || id == "uninstall.refused") return;
    terminal_.Message(id, text);
  }
  PromptAnswer AskYesNoAll(std::string_view id, const std::string& text) override {
    const PromptAnswer answer = answer_ ? *answer_ : terminal_.AskYesNoAll(id, text);
    if (answer == PromptAnswer::No) answered.push_back("No: " + text);
    return answer;
  }
  bool AskTwoWay(std::string_view id, const std::string& text, const std::string& first,
                 const std::string& second) override {
    // "Undo Changes" (first) or "Close" after a run that stopped early.
    if (id == "install.failed") {
      messages.push_back(text);
      return !keep_partial_;
    }
    return terminal_.AskTwoWay(id, text, first, second);
  }
  bool ErrorOkCancel(std::string_view id, const std::string& text) override {
    messages.push_back(text);
    return terminal_.ErrorOkCancel(id, text);
  }
  bool Input(std::string_view id, const std::string& caption, const std::string& prompt,
             std::string& value) override {
    return terminal_.Input(id, caption, prompt, value);
  }

 private:
  Prompts& terminal_;
  std::optional<PromptAnswer> answer_;
  bool keep_partial_;
};

}  // namespace tavora::tools
