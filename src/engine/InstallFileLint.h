#pragma once
#include <string>
#include <vector>

#include "state/Global.h"

namespace tavora {

// A finstall.cfg line that setup would read without complaint but most likely not as meant.
struct InstallLineWarning {
  size_t line = 0;  // 1-based
  std::string text;
};

// Checks the lines of a finstall.cfg: a line whose folder tokens name none of the known folders
// (it would land relative to the current folder), and runs of spaces where a tab was likely
// meant (the tokens are cut at tabs and commas only).
std::vector<InstallLineWarning> LintInstallFileList(const StringList& lines);

// The warning for one line, "" when it has none.
std::string InstallLineHint(const std::string& line);

}  // namespace tavora
