// The reader of recorded answers on any input: it either refuses the text with PlatformError or
// gives answers whose written form reads back to the same answers.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/InstallAnswers.h"
#include "platform/PlatformError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavora;
  const std::string text(reinterpret_cast<const char*>(data), size);
  InstallAnswers answers;
  try {
    answers = ParseInstallAnswers(text);
  } catch (const PlatformError&) {
    return 0;
  }
  const InstallAnswers again = ParseInstallAnswers(InstallAnswersText(answers));
  if (again.Destination != answers.Destination || again.FolderStartMenu != answers.FolderStartMenu ||
      again.FolderDesktop != answers.FolderDesktop || again.Finish != answers.Finish)
    std::abort();
  for (const auto& [key, ticked] : answers.Rows) {
    const size_t bar = key.find('|');
    if (bar == std::string::npos) std::abort();
    if (again.Row(key.substr(0, bar), key.substr(bar + 1)) !=
        answers.Row(key.substr(0, bar), key.substr(bar + 1)))
      std::abort();
  }
  return 0;
}
