/*
 * Scripted prompts for tests: every call appends its id and text to shown, and answers are taken
 * from the front of their queues in order. When a queue runs dry, a fixed fallback answer is used.
 */
#include "support/RecordingPrompts.h"

namespace tavora::test {

static PromptAnswer Next(std::deque<PromptAnswer>& answers, PromptAnswer fallback) {
  if (answers.empty()) return fallback;
  PromptAnswer a = answers.front();
  answers.pop_front();
  return a;
}

void RecordingPrompts::Message(std::string_view id, const std::string& text) {
  shown.push_back({std::string(id), text});
}

PromptAnswer RecordingPrompts::AskYesNoAll(std::string_view id, const std::string& text) {
  shown.push_back({std::string(id), text});
  return Next(answers, PromptAnswer::No);
}

bool RecordingPrompts::ErrorOkCancel(std::string_view id, const std::string& text) {
  shown.push_back({std::string(id), text});
  // Only an Ok counts as true. With no scripted answer the fallback is Cancel, so the result is
  // false.
  return Next(answers, PromptAnswer::Cancel) == PromptAnswer::Ok;
}

bool RecordingPrompts::Input(std::string_view id, const std::string& caption, const std::string& prompt,
                             std::string& value) {
  // The value is recorded as it was before any scripted input replaces it.
  shown.push_back({std::string(id), caption + "|" + prompt + "|" + value});
  // With no scripted input the call returns false and leaves value unchanged.
  if (inputs.empty()) return false;
  value = inputs.front();
  inputs.pop_front();
  return true;
}

}  // namespace tavora::test
