#pragma once
#include <filesystem>
#include <map>
#include <string>

namespace tavora::test {

// What lnkinfo (liblnk) reads from a link: its exit code, and the "name : value" lines of its
// report ("Local path", "Working directory", "Icon location", "File size", ...) with their values
// in UTF-8, read in lnkinfo's own code page (ASCII): only Unicode strings come out whole.
struct LnkInfoReport {
  int exit_code = -1;
  std::string output;
  std::map<std::string, std::string> fields;
};

LnkInfoReport RunLnkInfo(const std::filesystem::path& host_file);

}  // namespace tavora::test
