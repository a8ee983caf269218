// Reading a written archive back before it is used: which entry, if any, does not come back.
#include <gtest/gtest.h>

#include "archive/ArchiveReadBack.h"
#include "archive/ArchiveWriter.h"
#include "archive/CompressionMethod.h"
#include "platform/Files.h"
#include "support/SampleData.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

TEST(ArchiveReadBack, NamesTheFirstEntryThatDoesNotComeBack) {
  const int32_t key = 0x2468ACE;
  const auto text = SampleText(40000, 3);
  const auto binary = SampleBinary(40000, 4);
  for (TCompressionMethod method : {coLZH5, coLZH, coRLE, coNone}) {
    for (int32_t lock : {0, 2}) {
      SCOPED_TRACE(std::string(IdOfMethod(method)) + " lock " + std::to_string(lock));
      const int32_t k = lock ? key : 0;
      const auto archive = BuildArchive({{"first.bin", binary, {method, lock, 0x21, faArchive}},
                                         {"second.txt", text, {method, lock, 0x21, faArchive}}},
                                        "LH5", k);
      TMemoryStream sound(archive);
      EXPECT_EQ(FirstEntryNotReadBack(sound, k), std::nullopt);

      // One byte of the second entry's data changed, as a faulty encoder or a bad write would
      // (in text: the checksum is a byte sum, which a changed run of zeros could keep).
      ASSERT_GT(archive.size(), 100u);
      TMemoryStream bad(archive);
      bad.Data().at(archive.size() - 100) ^= 0x10;
      EXPECT_EQ(FirstEntryNotReadBack(bad, k), std::optional<std::string>("second.txt"));

      if (lock) {
        TMemoryStream wrong_key(archive);
        EXPECT_EQ(FirstEntryNotReadBack(wrong_key, key + 0x100), std::optional<std::string>("first.bin"));
      }
    }
  }
}

}  // namespace
}  // namespace tavora::test
