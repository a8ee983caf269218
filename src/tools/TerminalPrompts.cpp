#include "tools/TerminalPrompts.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "platform/WinPath.h"
#include "tools/Command.h"
#include "tools/TextOutput.h"

namespace tavora::tools {
namespace {

// The dialogs' texts break lines with CR LF, LF CR, LF or a lone CR (the uninstaller's question
// "File Possible used by Windows." CR path CR "Delete Anyway?"); a terminal wants one line feed
// for each break, and UTF-8.
std::string DialogText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      out += c;
      continue;
    }
    out += '\n';
    const char pair = c == '\r' ? '\n' : '\r';
    if (i + 1 < text.size() && text[i + 1] == pair) ++i;
  }
  return MessageText(out);
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

}  // namespace

TerminalPrompts::TerminalPrompts(bool batch)
    : TerminalPrompts(!batch && ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1, std::cin,
                      std::cerr) {}

TerminalPrompts::TerminalPrompts(bool interactive, std::istream& in, std::ostream& out)
    : interactive_(interactive), in_(in), out_(out) {}

void TerminalPrompts::StartBox() {
  if (before_asking_) before_asking_();
}

bool TerminalPrompts::ReadLine(std::string& line) {
  out_.flush();
  if (!std::getline(in_, line)) return false;
  line = Trim(line);
  return true;
}

void TerminalPrompts::Message(std::string_view, const std::string& text) {
  StartBox();
  out_ << DialogText(text) << "\n";
  if (!interactive_) return;
  out_ << "[press Enter] ";
  std::string line;
  ReadLine(line);
}

PromptAnswer TerminalPrompts::AskYesNoAll(std::string_view, const std::string& text) {
  StartBox();
  out_ << DialogText(text) << "\n";
  if (!interactive_) {
    out_ << "(not asked: answered No)\n";
    return PromptAnswer::No;
  }
  for (;;) {
    out_ << "[y]es, [n]o, [a]ll? ";
    std::string line;
    if (!ReadLine(line)) return PromptAnswer::No;
    std::string answer = winpath::ToUpper(line);
    if (answer == "Y" || answer == "YES") return PromptAnswer::Yes;
    if (answer == "N" || answer == "NO") return PromptAnswer::No;
    if (answer == "A" || answer == "ALL") return PromptAnswer::All;
  }
}

bool TerminalPrompts::ErrorOkCancel(std::string_view, const std::string& text) {
  StartBox();
  out_ << DialogText(text) << "\n";
  if (!interactive_) {
    out_ << "(not asked: answered Cancel)\n";
    return false;
  }
  for (;;) {
    out_ << "[o]k to try again, [c]ancel? ";
    std::string line;
    if (!ReadLine(line)) return false;
    std::string answer = winpath::ToUpper(line);
    if (answer == "O" || answer == "OK" || answer.empty()) return true;
    if (answer == "C" || answer == "CANCEL") return false;
  }
}

bool TerminalPrompts::Input(std::string_view, const std::string& caption, const std::string& prompt,
                            std::string& value) {
  StartBox();
  out_ << DialogText(caption) << "\n";
  if (!interactive_) {
    out_ << "(not asked: cancelled)\n";
    return false;
  }
  // The dialog starts filled in with value: an empty line keeps it, as pressing OK would.
  out_ << DialogText(prompt) << " [" << TerminalText(value) << "] ";
  std::string line;
  if (!ReadLine(line)) return false;
  if (line.empty()) return true;
  try {
    value = AnsiArgument(line, "the answer");  // typed in UTF-8, a Windows path
  } catch (const UsageError&) {
    value = line;  // a folder Windows-1252 cannot name is not found, and asked for again
  }
  return true;
}

}  // namespace tavora::tools
