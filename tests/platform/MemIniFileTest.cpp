/*
 * Checks that TMemIniFile gives the same answers as TIniFile for string, integer, boolean and
 * key-list reads of one file whose first section ends lines with CRLF and whose second uses LF. A
 * file in a folder that does not exist reads as having no keys.
 */
#include <gtest/gtest.h>

#include "platform/MemIniFile.h"
#include "platform/ProfileFile.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

class MemIniFileTest : public test::TempRootTest {};

TEST_F(MemIniFileTest, AnswersAsTheProfileFunctionsDo) {
  WriteFile("C:\\a.ini",
            "[One]\r\nText =  spaced value \r\nHex=$FFFFFFFF\r\nWord=true\r\nBig=4294967296\r\nNeg=-12\r\n"
            "[two]\nA=1\nB\n");
  const TIniFile ini("C:\\a.ini");
  const TMemIniFile mem("C:\\a.ini");
  for (const char* key : {"text", "Hex", "Word", "Big", "Neg", "Missing"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(mem.ReadString("ONE", key, "def"), ini.ReadString("ONE", key, "def"));
    EXPECT_EQ(mem.ReadInteger("one", key, 7), ini.ReadInteger("one", key, 7));
    EXPECT_EQ(mem.ReadBool("one", key, true), ini.ReadBool("one", key, true));
  }
  // $FFFFFFFF is taken as a 32-bit pattern with every bit set, so it reads as -1 rather than the
  // default.
  EXPECT_EQ(mem.ReadInteger("One", "Hex", 0), -1);
  EXPECT_EQ(mem.ReadSection("TWO"), ini.ReadSection("TWO"));
  const TMemIniFile missing("C:\\none\\b.ini");
  EXPECT_EQ(missing.ReadString("One", "Text", "def"), "def");
  EXPECT_TRUE(missing.ReadSection("One").empty());
}

}  // namespace
}  // namespace tavora
