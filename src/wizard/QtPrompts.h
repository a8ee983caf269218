/*
 * Declares QtPrompts, the Prompts implementation whose answers come from modal Qt dialogs shown
 * over parent_. The parent only anchors the dialogs and supplies their title, so a null parent
 * gives free-standing boxes with the fixed default title.
 */
#pragma once
#include <QWidget>

#include "platform/Prompts.h"

namespace tavora {

// The message boxes and the input dialog of the wizard, as real toolkit dialogs.
class QtPrompts : public Prompts {
 public:
  explicit QtPrompts(QWidget* parent = nullptr) : parent_(parent) {}

  void Message(std::string_view id, const std::string& text) override;
  PromptAnswer AskYesNoAll(std::string_view id, const std::string& text) override;
  bool AskYesNo(std::string_view id, const std::string& text) override;
  size_t AskChoice(std::string_view id, const std::string& text,
                   const std::vector<std::string>& choices) override;
  bool AskTwoWay(std::string_view id, const std::string& text, const std::string& first,
                 const std::string& second) override;
  bool ErrorOkCancel(std::string_view id, const std::string& text) override;
  bool Input(std::string_view id, const std::string& caption, const std::string& prompt,
             std::string& value) override;

 private:
  // Not owned by this object. Every call uses it, so it must stay valid for as long as prompts can
  // be shown.
  QWidget* parent_;
};

}  // namespace tavora
