#include "support/LnkInfo.h"

#include "support/ToolRunner.h"

namespace tavora::test {

LnkInfoReport RunLnkInfo(const std::filesystem::path& host_file) {
  // lnkinfo's own code page (ASCII): our links carry every string in Unicode, so no reader needs
  // to know that the product's is Windows-1252.
  ToolResult run = RunProgram("/usr/bin/lnkinfo", {host_file.string()});
  LnkInfoReport report;
  report.exit_code = run.exit_code;
  report.output = run.out + run.err;
  size_t start = 0;
  while (start < run.out.size()) {
    size_t end = run.out.find('\n', start);
    if (end == std::string::npos) end = run.out.size();
    std::string line = run.out.substr(start, end - start);
    start = end + 1;
    // "\tLocal path\t\t\t: C:\x": the name ends at the tabs before ": ".
    size_t colon = line.find(": ");
    if (colon == std::string::npos || colon == 0) continue;
    size_t name_end = line.find_last_not_of("\t ", colon - 1);
    size_t name_begin = line.find_first_not_of("\t ");
    if (name_end == std::string::npos || name_begin > name_end) continue;
    report.fields.emplace(line.substr(name_begin, name_end - name_begin + 1), line.substr(colon + 2));
  }
  return report;
}

}  // namespace tavora::test
