// Our temporary files go on every path out of the step that made them, unless handed on.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Files.h"
#include "platform/TemporaryFile.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

class TemporaryFileTest : public TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    ForceDirectories("C:\\t");
  }
};

TEST_F(TemporaryFileTest, GoesAtScopeEndAndWhenAnExceptionLeavesEvenIfReadOnly) {
  WriteFile("C:\\t\\plain.$A$", "x");
  WriteFile("C:\\t\\locked.$A$", "x");
  ASSERT_TRUE(SetFileAttributes("C:\\t\\locked.$A$", faReadOnly));
  { const TemporaryFile plain("C:\\t\\plain.$A$"); }
  EXPECT_FALSE(FileExists("C:\\t\\plain.$A$"));
  try {
    const TemporaryFile locked("C:\\t\\locked.$A$");
    throw std::runtime_error("copy failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(FileExists("C:\\t\\locked.$A$"));
  // A name that never came to exist is no error.
  { const TemporaryFile never("C:\\t\\never.$A$"); }
}

TEST_F(TemporaryFileTest, ReleasedOrMovedFileStaysWithItsNewOwner) {
  WriteFile("C:\\t\\kept", "k");
  WriteFile("C:\\t\\moved", "m");
  {
    TemporaryFile kept("C:\\t\\kept");
    EXPECT_EQ(kept.Release(), "C:\\t\\kept");
  }
  EXPECT_TRUE(FileExists("C:\\t\\kept"));
  {
    TemporaryFile outer;
    {
      TemporaryFile inner("C:\\t\\moved");
      outer = std::move(inner);
    }
    EXPECT_TRUE(FileExists("C:\\t\\moved"));
  }
  EXPECT_FALSE(FileExists("C:\\t\\moved"));
}

}  // namespace
}  // namespace tavora::test
