// Reading a written archive back before it is used: which entry, if any, does not come back.
#include <gtest/gtest.h>

#include <functional>

#include "archive/ArchiveReadBack.h"
#include "archive/ArchiveWriter.h"
#include "archive/CompressionMethod.h"
#include "platform/Files.h"
#include "support/SampleData.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

constexpr int32_t kKey = 0x2468ACE;

// Runs the check for every method, unlocked and locked with kKey; k is the archive's key (0 when
// unlocked).
void ForEachMethodAndLock(
    const std::function<void(TCompressionMethod method, int32_t lock, int32_t k)>& check) {
  for (TCompressionMethod method : {coLZH5, coLZH, coRLE, coNone}) {
    for (int32_t lock : {0, 2}) {
      SCOPED_TRACE(std::string(IdOfMethod(method)) + " lock " + std::to_string(lock));
      check(method, lock, lock ? kKey : 0);
    }
  }
}

TEST(ArchiveReadBack, NamesTheFirstEntryThatDoesNotComeBack) {
  const int32_t key = kKey;
  const auto text = SampleText(40000, 3);
  const auto binary = SampleBinary(40000, 4);
  ForEachMethodAndLock([&](TCompressionMethod method, int32_t lock, int32_t k) {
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
  });
}

// Entries read back as they are coded: the coding thread expands each one, and the archive
// itself is only walked by its headers afterwards.
TEST(ArchiveReadBack, EntriesReadBackAsTheyAreCoded) {
  const int32_t key = kKey;
  const auto text = SampleText(40000, 3);
  const auto binary = SampleBinary(40000, 4);
  ForEachMethodAndLock([&](TCompressionMethod method, int32_t lock, int32_t k) {
    TArchiveEntryOptions options{method, lock, 0x21, faArchive};
    options.ReadBack = true;
    TMemoryStream archive;
    TArchiveWriter writer(archive, "LH5", k);
    TCompThreadSafety work;
    std::vector<TCodedEntry> coded;
    coded.push_back(writer.Code(work, "first.bin", binary, options));
    coded.push_back(writer.Code(work, "second.txt", text, options));
    for (const TCodedEntry& entry : coded) writer.Append(entry);
    writer.Finish();

    for (const auto& written : writer.Entries()) EXPECT_TRUE(written.ReadBack);
    EXPECT_EQ(FirstEntryNotReadBack(archive, writer.Entries()), std::nullopt);

    // Coded bytes that do not expand to the data, or not with this key, are caught where coded.
    coded[1].Packed->SetPosition(coded[1].Header.CompressedSize - 100);
    uint8_t byte = 0;
    coded[1].Packed->ReadBuffer(&byte, 1);
    byte ^= 0x10;
    coded[1].Packed->SetPosition(coded[1].Header.CompressedSize - 100);
    coded[1].Packed->WriteBuffer(&byte, 1);
    EXPECT_FALSE(EntryDataReadsBack(*coded[1].Packed, coded[1].Header, "LH5", k));
    EXPECT_TRUE(EntryDataReadsBack(*coded[0].Packed, coded[0].Header, "LH5", k));
    if (lock) {
      EXPECT_FALSE(EntryDataReadsBack(*coded[0].Packed, coded[0].Header, "LH5", key + 0x100));
    }

    // What the walk over the headers must still catch: an entry that did not come back, a
    // header that is not the one written, data cut short, an entry missing.
    struct Case {
      const char* what;
      std::function<void(std::vector<uint8_t>&, std::vector<TArchiveWriter::Written>&)> spoil;
      std::string named;
    };
    const size_t second_header =
        ArchiveHeader::kSize + EntryHeader::kSize + 9 + static_cast<size_t>(coded[0].Header.CompressedSize);
    const std::vector<Case> cases = {
        {"not read back", [](auto&, auto& w) { w[1].ReadBack = false; }, "second.txt"},
        {"header changed", [&](auto& b, auto&) { b.at(second_header + 4) ^= 1; }, "second.txt"},
        {"data cut short", [](auto& b, auto&) { b.resize(b.size() - 1); }, "second.txt"},
        {"entry missing", [&](auto& b, auto&) { b.resize(second_header); }, "(entry header after first.bin)"},
        {"entry unknown", [](auto&, auto& w) { w.pop_back(); }, "second.txt"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      TMemoryStream spoilt(archive.Data());
      auto written = writer.Entries();
      c.spoil(spoilt.Data(), written);
      EXPECT_EQ(FirstEntryNotReadBack(spoilt, written), std::optional<std::string>(c.named));
    }
  });
}

}  // namespace
}  // namespace tavora::test
