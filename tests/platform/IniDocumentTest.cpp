// The profile text's lookups go through an index by name; these are the cases where an index
// could answer differently from reading the lines in order.
#include <gmock/gmock.h>

#include "platform/IniDocument.h"

namespace tavora {
namespace {

using ::testing::ElementsAre;

TEST(IniDocumentTest, RepeatedSectionsAndKeysAnswerAsTheFirstOneInTheFile) {
  IniDocument doc("[A]\r\nk=1\r\nK=2\r\n[b]\r\nk=3\r\n[a]\r\nk=4\r\nonly=5\r\n");
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  for (const Case& c : std::vector<Case>{{"a", "K", "1"},
                                         {" A ", "k ", "1"},
                                         {"B", "k", "3"},
                                         // a key of a repeated section's later block is not seen
                                         {"A", "only", std::nullopt},
                                         {"C", "k", std::nullopt}}) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(doc.Value(c.section, c.key), c.value);
  }
  EXPECT_THAT(doc.Sections(), ElementsAre("A", "b"));
}

TEST(IniDocumentTest, LookupsAfterASetSeeTheNewLines) {
  IniDocument doc("[A]\r\nk=1\r\n[B]\r\nx=2\r\n");
  EXPECT_EQ(doc.Value("A", "k"), "1");  // the index exists from here on
  doc.Set("A", "new", "3");
  doc.Set("C", "c", "4");
  doc.Set("b", "X", "5");
  EXPECT_EQ(doc.Value("A", "new"), "3");
  EXPECT_EQ(doc.Value("B", "x"), "5");
  EXPECT_EQ(doc.Value("c", "C"), "4");
  EXPECT_EQ(doc.Text(), "[A]\r\nk=1\r\nnew=3\r\n[B]\r\nx=5\r\n[C]\r\nc=4\r\n");
}

}  // namespace
}  // namespace tavora
