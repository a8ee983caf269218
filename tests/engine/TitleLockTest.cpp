// The lock that keeps two runs of one title apart: its file is always one of ours, whatever the
// title, and it is exclusive while held.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/TitleLock.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

class TitleLockTest : public test::TempRootTest {};

TEST_F(TitleLockTest, HostileTitlesNeverNameAPathOfTheirOwn) {
  const fs::path folder = Root() / ".tavora-locks";
  for (const std::string& title : {std::string("..\\..\\..\\drive_c\\boot"), std::string("/etc/passwd"),
                                   std::string("C:\\x"), std::string("a/../../b"), std::string(""),
                                   std::string(5000, 'T'), std::string("tab\tand\nnewline")}) {
    SCOPED_TRACE(title.substr(0, 40));
    const fs::path file = TitleLock::FileOf(title);
    EXPECT_EQ(file.parent_path(), folder);
    EXPECT_THAT(file.filename().string(), ::testing::MatchesRegex("title-[0-9a-f]{64}\\.lock"));
    const TitleLock lock(title);
    EXPECT_TRUE(fs::is_regular_file(file));
  }
}

TEST_F(TitleLockTest, OneHolderPerTitleAsItsRegistrationKeyCompares) {
  EXPECT_EQ(TitleLock::FileOf("Orrery\\\\Atlas 2"), TitleLock::FileOf("ORRERY\\atlas 2\\"));
  EXPECT_NE(TitleLock::FileOf("Orrery 2"), TitleLock::FileOf("Orrery 3"));
  {
    const TitleLock held("Orrery 2");
    EXPECT_THROW(TitleLock("orrery 2"), TitleBusy);
    const TitleLock other("Orrery 3");
  }
  const TitleLock again("ORRERY 2");  // given back with its holder
}

}  // namespace
}  // namespace tavora
