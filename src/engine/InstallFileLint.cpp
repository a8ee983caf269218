/*
 * Flags finstall.cfg lines that setup would accept but probably reads other than meant.
 * InstallLineHint cuts a line as ParseInstallLine does, tabs first and then commas, tests each
 * folder token against DirTokenNames and looks for double spaces. LintInstallFileList runs it over
 * every line and keeps each non-empty hint with its 1-based line number.
 */
#include "engine/InstallFileLint.h"

#include <algorithm>

#include "state/Routines.h"

namespace tavora {

namespace {

bool IsKnownToken(const std::string& token) {
  return std::any_of(DirTokenNames.begin(), DirTokenNames.end(),
                     [&](const char* known) { return token == known; });
}

std::string KnownTokenList() {
  std::string list;
  // Quotes each name and joins them with commas; two names A and B give "\"A\", \"B\"".
  for (const char* known : DirTokenNames) list += (list.empty() ? "\"" : ", \"") + std::string(known) + "\"";
  return list;
}

}  // namespace

std::string InstallLineHint(const std::string& line) {
  if (line.empty()) return {};
  // Cut as the setup cuts: tabs first, then commas; what is left is the file part.
  std::string rest = line, token;
  bool known = false;
  while (rest.find('\t') != std::string::npos) {
    CutFirstToken(rest, '\t', token);
    // The match is exact and case-sensitive, and one matching token anywhere in the line is
    // enough.
    known = known || IsKnownToken(token);
  }
  while (rest.find(',') != std::string::npos) {
    CutFirstToken(rest, ',', token);
    known = known || IsKnownToken(token);
  }
  std::string hint;
  if (line.find("  ") != std::string::npos)
    hint = "a run of spaces where a tab was likely meant (tokens are separated by tabs or commas)";
  if (!known) {
    if (!hint.empty()) hint += "; ";
    // A line with neither a tab nor a comma has no tokens at all, so it always gets this hint;
    // both hints together are joined by "; ".
    hint += "no known folder token (" + KnownTokenList() + ", spelt exactly), so the target is relative";
  }
  return hint;
}

std::vector<InstallLineWarning> LintInstallFileList(const StringList& lines) {
  std::vector<InstallLineWarning> warnings;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string hint = InstallLineHint(lines[i]);
    if (!hint.empty()) warnings.push_back({i + 1, std::move(hint)});
  }
  return warnings;
}

}  // namespace tavora
