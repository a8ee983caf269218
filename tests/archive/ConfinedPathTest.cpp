/*
 * Checks ConfinedPath against stored archive names joined to C:\out\. Drive, root and server
 * prefixes are stripped so each name lands inside that folder. A name whose .. climbs above it, or
 * that reduces to nothing, gives nullopt.
 */
#include <gtest/gtest.h>

#include "archive/ConfinedPath.h"

namespace tavora {
namespace {

TEST(ConfinedPathTest, KeepsNamesInsideTheFolder) {
  struct Case {
    const char* stored;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"a.txt", "C:\\out\\a.txt"},
      {"sub\\b.txt", "C:\\out\\sub\\b.txt"},
      {"sub/./c.txt", "C:\\out\\sub\\c.txt"},
      {"\\rooted.txt", "C:\\out\\rooted.txt"},
      {"C:\\Windows\\win.ini", "C:\\out\\Windows\\win.ini"},
      {"d:rel.txt", "C:\\out\\rel.txt"},
      {"\\\\server\\share\\x", "C:\\out\\server\\share\\x"},
      {"sub\\..\\fine.txt", "C:\\out\\fine.txt"},
      {"..\\evil.txt", std::nullopt},
      {"sub\\..\\..\\evil.txt", std::nullopt},
      {"C:\\..\\evil.txt", std::nullopt},
      {"/../evil", std::nullopt},
      {"", std::nullopt},
      {"\\", std::nullopt},
      {".\\.", std::nullopt},
  };
  // The stored name is streamed so a failure shows which case broke.
  for (const Case& c : cases) EXPECT_EQ(ConfinedPath("C:\\out\\", c.stored), c.expected) << c.stored;
}

}  // namespace
}  // namespace tavora
