/*
 * Reads and splits finstall.cfg text. ReadInstallFileList gets the text through ReadPackageText,
 * which maps the Windows path to a host path and converts the bytes to ANSI, and then hands it to
 * SplitTextLines to break into lines. ParseInstallLine takes one such line apart into its folder
 * tokens and its file part.
 */
#include "engine/InstallFileList.h"

#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/LockedFile.h"
#include "platform/PlatformError.h"
#include "state/Routines.h"

namespace tavora {

InstallLine ParseInstallLine(std::string line) {
  InstallLine parsed;
  std::string token;
  // Every tab-ended token is cut before any comma is looked at, so a comma that comes before the
  // last tab stays inside a tab-ended token.
  while (line.find('\t') != std::string::npos) {
    CutFirstToken(line, '\t', token);
    parsed.FolderTokens.push_back(token);
  }
  while (line.find(',') != std::string::npos) {
    CutFirstToken(line, ',', token);
    parsed.FolderTokens.push_back(token);
  }
  parsed.FilePart = std::move(line);
  return parsed;
}

StringList SplitTextLines(const std::string& text) {
  StringList lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
    // CR LF counts as one line end, but LF CR counts as two; "a\r\n\r\nb" gives "a", "", "b".
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  lines.shrink_to_fit();  // held for the whole run: no room left over from growing
  return lines;
}

std::optional<std::string> ReadPackageText(const std::string& path) {
  try {
    std::optional<std::string> text = ReadWholeFile(Environment::Current().HostPath(path));
    if (!text) return std::nullopt;
    return AnsiOfPackageText(*text);
  } catch (const PlatformError&) {
    return std::nullopt;
  }
}

std::optional<StringList> ReadInstallFileList(const std::string& path) {
  // An unreadable list counts as a missing one: the caller keeps what it had.
  std::optional<std::string> text = ReadPackageText(path);
  if (!text) return std::nullopt;
  return SplitTextLines(*text);
}

}  // namespace tavora
