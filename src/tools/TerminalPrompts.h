#pragma once
#include <cstdio>
#include <functional>
#include <iosfwd>

#include "platform/Prompts.h"

namespace tavora::tools {

// Prompts on the terminal: questions go to stderr and answers come from stdin, one line each.
// Unattended (--batch, or stdin or stderr not a terminal) nothing is asked: every box is shown
// on stderr as a note and answered Cancel / No, so the caller's failure message follows.
class TerminalPrompts : public Prompts {
 public:
  explicit TerminalPrompts(bool batch);
  TerminalPrompts(bool interactive, std::istream& in, std::ostream& out);

  bool Interactive() const { return interactive_; }
  // Called before every box is shown: the caller clears its progress bar, so that each
  // question starts on a line of its own.
  void SetBeforeAsking(std::function<void()> clear) { before_asking_ = std::move(clear); }

  void Message(std::string_view id, const std::string& text) override;
  PromptAnswer AskYesNoAll(std::string_view id, const std::string& text) override;
  bool ErrorOkCancel(std::string_view id, const std::string& text) override;
  bool Input(std::string_view id, const std::string& caption, const std::string& prompt,
             std::string& value) override;

 private:
  // One answer line; false at the end of input, which counts as closing the box.
  bool ReadLine(std::string& line);
  // Clears the progress line; the box's text then starts in the first column.
  void StartBox();

  bool interactive_;
  std::istream& in_;
  std::ostream& out_;
  std::function<void()> before_asking_;
};

}  // namespace tavora::tools
