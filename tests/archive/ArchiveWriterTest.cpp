// The archive writer, read back by the component.
#include <gtest/gtest.h>

#include "ArchiveFixtures.h"
#include "archive/ArchiveWriter.h"
#include "archive/Compress.h"
#include "platform/Files.h"
#include "platform/Sha256.h"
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

// A file is coded straight from disk, 8 KB at a time (read twice when it ends up stored); the
// entry must be the one the same bytes give from memory.
TEST_F(ArchiveWriterFileTest, FilesReadInPiecesGiveTheEntryOfTheirBytes) {
  const uint32_t date = (21u << 25) | (1u << 21) | (1u << 16);
  const struct {
    std::vector<uint8_t> data;
    TCompressionMethod method;
    int32_t lock;
  } cases[] = {
      {{}, coLZH5, kLockNone},
      {Compressible(100000), coLZH5, kLockNone},
      {Compressible(70000), coLZH, kLockChecksum},
      {Compressible(30000), coRLE, kLockScrambled},
      {RandomBytes(50000, 7), coLZH5, kLockNone},  // not smaller coded: stored
      {RandomBytes(20000, 8), coNone, kLockScrambled},
  };
  for (const auto& [data, method, lock] : cases) {
    SCOPED_TRACE(std::to_string(data.size()) + " bytes, method " + std::to_string(method));
    WriteFile("C:\\in.dat", std::string(data.begin(), data.end()));
    const TArchiveEntryOptions options{method, lock, date, static_cast<int16_t>(faArchive)};
    TMemoryStream from_file, from_memory;
    {
      TArchiveWriter writer(from_file, "LH5", 12345);
      writer.AddFile("C:\\in.dat", "in.dat", options);
      writer.Finish();
    }
    {
      TArchiveWriter writer(from_memory, "LH5", 12345);
      writer.AddMemory("in.dat", data, options);
      writer.Finish();
    }
    EXPECT_EQ(from_file.Data(), from_memory.Data());
    EXPECT_EQ(ExpandOne(from_file.Data(), 12345), data);
  }
}

// Coding files on several threads must give the archive one thread gives, byte for byte, and
// report a failure as the one-thread run does: the first bad file in order, nothing after it.
TEST_F(ArchiveWriterFileTest, FilesCodedAtOnceGiveTheSameArchive) {
  std::vector<TFileToAdd> files;
  for (int i = 0; i < 40; ++i) {
    // Built with += : GCC 12 warns falsely (-Wrestrict) on "literal" + std::string here.
    std::string name = "f";
    name += std::to_string(i);
    name += ".dat";
    std::string path = "C:\\";
    path += name;
    std::vector<uint8_t> data = i % 3 == 0 ? RandomBytes(1000 + 37 * i, i) : Compressible(500 + 911 * i);
    WriteFile(path, std::string(data.begin(), data.end()));
    ASSERT_TRUE(SetFileDate(path, (21u << 25) | (1u << 21) | (1u << 16)));
    files.push_back({path, name});
  }
  auto build = [&](const std::vector<TFileToAdd>& list, unsigned jobs, std::vector<size_t>* order) {
    TMemoryStream out;
    TArchiveWriter writer(out, "LH5");
    writer.AddFiles(list, {coLZH5}, jobs, [&](size_t i) {
      if (order) order->push_back(i);
    });
    writer.Finish();
    return out.Data();
  };
  std::vector<size_t> order;
  const std::vector<uint8_t> one = build(files, 1, nullptr);
  for (unsigned jobs : {2u, 3u, 8u, 64u}) {
    SCOPED_TRACE(jobs);
    order.clear();
    EXPECT_EQ(build(files, jobs, &order), one);
    ASSERT_EQ(order.size(), files.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
  }
  EXPECT_EQ(ListOf(one).size(), files.size());

  std::vector<TFileToAdd> broken = files;
  broken[17].Path = "C:\\missing.dat";
  broken[30].Path = "C:\\also-missing.dat";
  for (unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(jobs);
    order.clear();
    try {
      build(broken, jobs, &order);
      ADD_FAILURE() << "a missing file was not reported";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("missing.dat"), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("also-missing"), std::string::npos) << e.what();
    }
    EXPECT_EQ(order.size(), 17u);
  }
}

// The SHA-256 a coding thread takes from the bytes it reads is the file's own, whatever way the
// entry ends up: coded, stored after coding did not pay (the hash starts again with the second
// read), empty, or long enough to spill.
TEST_F(ArchiveWriterFileTest, DigestTakenWhileCodingIsTheFilesOwn) {
  struct Case {
    std::string name;
    std::vector<uint8_t> data;
    TCompressionMethod expected_method;
  };
  const std::vector<Case> cases = {
      {"text.txt", Compressible(70000), coLZH5},
      {"random.bin", RandomBytes(50000, 3), coNone},
      {"empty.txt", {}, coNone},
      {"long.txt", Compressible(1500000), coLZH5},
      {"long-random.bin", RandomBytes(1200000, 4), coNone},
  };
  std::vector<TFileToAdd> files;
  for (const Case& c : cases) {
    WriteFile("C:\\" + c.name, std::string(c.data.begin(), c.data.end()));
    files.push_back({"C:\\" + c.name, c.name});
  }
  TArchiveEntryOptions options;
  options.HashSha256 = true;
  for (unsigned jobs : {1u, 3u}) {
    SCOPED_TRACE(jobs);
    TMemoryStream out;
    TArchiveWriter writer(out, "LH5");
    writer.AddFiles(files, options, jobs);
    writer.Finish();
    ASSERT_EQ(writer.Entries().size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].name);
      const auto& entry = writer.Entries()[i];
      EXPECT_EQ(entry.Header.EntryMethod, cases[i].expected_method);
      EXPECT_EQ(entry.Sha256, Sha256::OfFile(files[i].Path));
    }
  }
}

}  // namespace
}  // namespace tavora::test
