// The layer rule, checked on the sources: each folder under src includes only its own headers
// and those of the layers below it, and only the wizard and setup include Qt.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 reports a false maybe-uninitialized inside <regex> when building with sanitizers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// The layers each folder may include from; dependencies only point down.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"platform", {"platform"}},
    {"state", {"state", "platform"}},
    {"archive", {"archive", "platform"}},
    {"engine", {"engine", "archive", "state", "platform"}},
    {"tools", {"tools", "engine", "archive", "state", "platform"}},
    {"wizard", {"wizard", "engine", "archive", "state", "platform"}},
    {"setup", {"setup", "wizard", "engine", "archive", "state", "platform"}},
};
const std::set<std::string> kQtLayers = {"wizard", "setup"};

TEST(LayerRuleTest, EveryIncludePointsDown) {
  const fs::path src = fs::path(TAVORA_SOURCE_DIR) / "src";
  const std::regex local(R"(^\s*#\s*include\s*"([a-z]+)/)");
  const std::regex qt(R"(^\s*#\s*include\s*<(Q[A-Za-z]*|qt[a-z]*)[/>.])");
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const fs::path& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".h" && path.extension() != ".cpp")) continue;
    const std::string layer = fs::relative(path, src).begin()->string();
    auto allowed = kAllowed.find(layer);
    ASSERT_NE(allowed, kAllowed.end()) << "a folder the rule does not name: src/" << layer;
    ++files;
    std::ifstream in(path);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      std::smatch match;
      const std::string where = path.string() + ":" + std::to_string(number) + ": " + line;
      if (std::regex_search(line, match, local)) {
        EXPECT_TRUE(allowed->second.count(match[1].str())) << where;
      }
      if (std::regex_search(line, match, qt)) {
        EXPECT_TRUE(kQtLayers.count(layer)) << where;
      }
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
