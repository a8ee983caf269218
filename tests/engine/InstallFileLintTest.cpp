/*
 * Checks that the install-list lint warns only on lines setup would misread, such as runs of
 * spaces or a missing folder token, and that the list lint numbers the lines it warns about.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/InstallFileLint.h"

namespace tavora {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(InstallFileLintTest, WarnsOnlyWhereSetupWouldMisreadTheLine) {
  struct Case {
    const char* line;
    const char* warning;  // a part of it, "" for none
  };
  // Token matching is case-sensitive: the lower-case "installation directory" row counts as having
  // no known token.
  for (const Case& c : std::vector<Case>{
           {"Installation Directory\torrery.exe", ""},
           {"Installation Directory,Data,constell.txt", ""},
           {"Windows\tSystem\torrhelp.dll", ""},
           {"Program Files\tCommon Files\tVellmark Shared\torrshare.ini", ""},
           {"Installation Directory\tSaves\t", ""},
           {"", ""},
           {"Installation Directory  orrery.exe", "a run of spaces where a tab was likely meant"},
           {"Installation Directory\tMy  Data\tx.txt", "a run of spaces"},
           {"installation directory\torrery.exe", "no known folder token"},
           {"Data\torrery.exe", "no known folder token"},
           {"orrery.exe", "no known folder token"},
       }) {
    SCOPED_TRACE(c.line);
    // An empty expected part means no hint at all; otherwise the hint only has to contain the
    // part.
    if (*c.warning == '\0')
      EXPECT_THAT(InstallLineHint(c.line), IsEmpty());
    else
      EXPECT_THAT(InstallLineHint(c.line), HasSubstr(c.warning));
  }
  const auto warnings = LintInstallFileList({"Root\tx.txt", "", "x.txt", "Root  y.txt"});
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].line, 3u);
  EXPECT_EQ(warnings[1].line, 4u);
}

}  // namespace
}  // namespace tavora
