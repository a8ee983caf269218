// The archive writer, read back by the component.
#include <gtest/gtest.h>

#include "ArchiveFixtures.h"
#include "archive/ArchiveWriter.h"
#include "archive/Compress.h"
#include "platform/Files.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

std::vector<uint8_t> Compressible(size_t size) {
  std::string text;
  // Runs for the run-length method, repeats for the LZ methods.
  while (text.size() < size)
    text += "Tavora Setup installs files. " + std::to_string(text.size() % 97) + std::string(60, '=') + "\n";
  text.resize(size);
  return Bytes(text);
}

TArchiveListing ListOf(const std::vector<uint8_t>& bytes) {
  TCompress c;
  TMemoryStream s(bytes);
  TArchiveListing list;
  c.ListArchiveStream(s, list);
  return list;
}

std::vector<uint8_t> ExpandOne(const std::vector<uint8_t>& archive, int32_t key) {
  TCompress c;
  c.Key = key;
  TMemoryStream s(archive);
  ArchiveHeader h;
  std::string id;
  c.ReadArchiveHeader(s, h, id);
  EntryHeader e;
  std::string name;
  EXPECT_TRUE(c.ReadEntryHeader(s, e, name));
  TMemoryStream out;
  c.ExpandEntry(out, s, e.CompressedSize, e.ExpandedSize, e.StoredChecksum, e.EntryMethod, id, e.LockType);
  EXPECT_EQ(s.Position(), static_cast<int64_t>(archive.size()));  // the data is consumed exactly
  return out.Data();
}

TEST(ArchiveWriterTest, EveryMethodAndLockRoundTrips) {
  const int32_t key = 0x5EED1234;
  struct Data {
    const char* what;
    std::vector<uint8_t> bytes;
    bool shrinks;
  };
  const Data datas[] = {
      {"text", Compressible(30000), true},
      {"random", RandomBytes(9000, 7), false},
      {"empty", {}, false},
      {"one byte", {0x41}, false},
  };
  for (TCompressionMethod method : {coNone, coRLE, coLZH, coLZH5}) {
    for (int32_t lock : {0, 1, 2}) {
      for (const Data& d : datas) {
        SCOPED_TRACE(std::string(IdOfMethod(method)) + " lock " + std::to_string(lock) + " " + d.what);
        auto archive = BuildArchive({{"f", d.bytes, {method, lock, 0x21, faArchive}}}, "LH5", lock ? key : 0);
        auto list = ListOf(archive);
        ASSERT_EQ(list.size(), 1u);
        const TCompressedFileInfo& info = list[0].Info;
        EXPECT_EQ(info.EntryMethod, d.shrinks ? method : coNone);
        if (method != coNone) {
          EXPECT_EQ(info.CompressedSize < info.ExpandedSize, d.shrinks);
        }
        EXPECT_EQ(info.ExpandedSize, static_cast<int32_t>(d.bytes.size()));
        EXPECT_EQ(info.StoredChecksum, SumOf(d.bytes) + (lock ? key : 0));
        EXPECT_EQ(info.Locked, lock > 0);
        EXPECT_EQ(ExpandOne(archive, lock ? key : 0), d.bytes);
        if (lock == 2 && !d.bytes.empty()) {
          // Scrambled: the stored bytes differ from an unscrambled archive's.
          auto open = BuildArchive({{"f", d.bytes, {method, 0, 0x21, faArchive}}}, "LH5", 0);
          EXPECT_NE(std::vector<uint8_t>(archive.begin() + 21 + 26, archive.end()),
                    std::vector<uint8_t>(open.begin() + 21 + 26, open.end()));
        }
        if (lock > 0) {
          // Not key + 1: on a one-byte scrambled entry the low bit lost in the data comes back in
          // the key's share of the checksum, so that wrong key passes. The format allows it.
          EXPECT_THROW(ExpandOne(archive, key + 0x100), EInvalidKey);
        }
      }
    }
  }
}

TEST(ArchiveWriterTest, HeaderFields) {
  auto bytes = BuildArchive({{"a", Bytes("12345"), {coNone}}, {"b", Bytes("678"), {coNone}}}, "RLE", 3);
  ArchiveHeader h = ArchiveHeader::Decode(bytes.data());
  EXPECT_TRUE(h.SignatureValid());
  EXPECT_EQ(h.Method(), "RLE");
  EXPECT_EQ(h.TotalSize, 8);
  EXPECT_EQ(h.ArchiveType, 1);
  EXPECT_EQ(h.Reserved, 0u);
  EXPECT_EQ(h.LockType, 2);  // key above 0
  EXPECT_EQ(ArchiveHeader::Decode(BuildArchive({}, "NON", -3).data()).LockType, 0);
  EXPECT_EQ(BuildArchive({}).size(), 21u);

  TMemoryStream out;
  EXPECT_THROW(TArchiveWriter(out, "LH55"), std::invalid_argument);
  TArchiveWriter writer(out, "NON", 0);
  EXPECT_THROW(writer.AddMemory("x", Bytes("x"), {coNone, 1}), std::invalid_argument);  // a lock needs a key
  EXPECT_THROW(writer.AddMemory("x", Bytes("x"), {coCustom}), std::invalid_argument);
}

class ArchiveWriterFileTest : public TempRootTest {};

TEST_F(ArchiveWriterFileTest, FilesKeepDateAndAttributes) {
  WriteFile("C:\\in.txt", "file contents");
  const uint32_t date = ((2001 - 1980) << 25 | 7 << 21 | 4 << 16) | (12 << 11 | 34 << 5 | 28);
  ASSERT_TRUE(SetFileDate("C:\\in.txt", date));
  ASSERT_TRUE(SetFileAttributes("C:\\in.txt", faReadOnly | faArchive));
  {
    TFileStream out("C:\\a.zlk", fmCreate);
    TArchiveWriter writer(out, "NON");
    writer.AddFile("C:\\in.txt", "stored\\name.txt", {coNone});
    writer.Finish();
  }
  TCompress c;
  TArchiveListing list;
  c.ListArchiveFile("C:\\a.zlk", list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Name, "stored\\name.txt");
  EXPECT_EQ(list[0].Info.DateTime, date);
  EXPECT_EQ(list[0].Info.Attributes & (faReadOnly | faArchive), faReadOnly | faArchive);
}

}  // namespace
}  // namespace tavora::test
