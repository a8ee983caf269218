#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tavora {

enum class PromptAnswer { Ok, Cancel, Yes, No, All };

// Every message box and question the system shows goes through this interface. Each call
// carries a stable identity (for example "seg.insert-disk") so that a terminal front end, an
// unattended run or a test script can answer it without matching on the text.
class Prompts {
 public:
  virtual ~Prompts() = default;
  // A message box with the button OK.
  virtual void Message(std::string_view id, const std::string& text) = 0;
  // A confirmation with the buttons Yes, No and All; closing the box answers No.
  virtual PromptAnswer AskYesNoAll(std::string_view id, const std::string& text) = 0;
  // A question with the buttons Yes and No; closing the box answers No. Front ends without a
  // box of their own ask it as a Yes/No/All question, All counting as Yes.
  virtual bool AskYesNo(std::string_view id, const std::string& text) {
    return AskYesNoAll(id, text) != PromptAnswer::No;
  }
  // A question with two buttons of the caller's captions (first and second); true for the
  // first. Closing the box answers the second. Front ends without such a box ask it as a Yes/No
  // question, Yes meaning the first.
  virtual bool AskTwoWay(std::string_view id, const std::string& text, const std::string& first,
                         const std::string& second) {
    (void)first;
    (void)second;
    return AskYesNo(id, text);
  }
  // A question with one button per choice (two or more, in order; the last is the one that
  // changes nothing); the index of the one chosen. Closing the box answers the last. Front ends
  // without such a box ask whether to take the first, No answering the last.
  virtual size_t AskChoice(std::string_view id, const std::string& text,
                           const std::vector<std::string>& choices) {
    return AskTwoWay(id, text, choices.front(), choices.back()) ? 0 : choices.size() - 1;
  }
  // A modal error dialog with OK and Cancel; true for OK, false for Cancel or closing.
  virtual bool ErrorOkCancel(std::string_view id, const std::string& text) = 0;
  // A one-line input dialog; value holds the initial text and receives the answer.
  // False when the user cancels.
  virtual bool Input(std::string_view id, const std::string& caption, const std::string& prompt,
                     std::string& value) = 0;
};

}  // namespace tavora
