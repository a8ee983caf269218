// Headers, method identifiers and the expansion of single entries: checksum test and key lock.
#include <gtest/gtest.h>

#include "ArchiveFixtures.h"
#include "CodecTestSupport.h"
#include "archive/ArchiveWriter.h"
#include "archive/Compress.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

// Checks each header's exact byte layout. The 21-byte archive header is laid out as the signature
// in bytes 0 to 4, the method id in bytes 5 to 7, TotalSize in bytes 8 to 11 (0x01020304 becomes
// 4,3,2,1), a 1 at byte 12 from a field left at its default, and LockType at byte 17.
TEST(ArchiveFormatTest, HeadersAreLittleEndianFieldByField) {
  ArchiveHeader a;
  a.MethodId = {'L', 'H', '5'};
  a.TotalSize = 0x01020304;
  a.LockType = 2;
  std::vector<uint8_t> expected_a = {'Z', 'E', 'L', 'K', 0x1A, 'L', 'H', '5', 4, 3, 2,
                                     1,   1,   0,   0,   0,    0,   2,   0,   0, 0};
  auto got_a = a.Encode();
  EXPECT_EQ(std::vector<uint8_t>(got_a.begin(), got_a.end()), expected_a);

  EntryHeader e;
  e.NameLength = 3;
  e.DateTime = 0x5A216000;
  e.Attributes = -2;
  e.ExpandedSize = 0x11223344;
  e.CompressedSize = 0x55;
  e.EntryMethod = coLZH5;
  e.StoredChecksum = -1;
  e.LockType = 1;
  // The 25-byte entry header is laid out as NameLength (2 bytes), DateTime (4), Attributes (2, so
  // -2 becomes FE FF), ExpandedSize (4), CompressedSize (4), EntryMethod (1 byte, coLZH5 is 4),
  // StoredChecksum (4) and LockType (4).
  std::vector<uint8_t> expected_e = {3, 0, 0x00, 0x60, 0x21, 0x5A, 0xFE, 0xFF, 0x44, 0x33, 0x22, 0x11, 0x55,
                                     0, 0, 0,    4,    0xFF, 0xFF, 0xFF, 0xFF, 1,    0,    0,    0};
  auto got_e = e.Encode();
  EXPECT_EQ(std::vector<uint8_t>(got_e.begin(), got_e.end()), expected_e);
  // Decoding must restore the signed fields: the 16-bit FE FF comes back as -2, not 65534, and the
  // all-FF checksum comes back as -1.
  EntryHeader back = EntryHeader::Decode(got_e.data());
  EXPECT_EQ(back.Attributes, -2);
  EXPECT_EQ(back.StoredChecksum, -1);
  EXPECT_EQ(back.DateTime, 0x5A216000u);
}

// A stream too short for the 21-byte header is not an error. The header comes back as an empty
// archive, and the position stays at 0, so nothing is consumed.
TEST(ArchiveHeaderTest, ShortStreamIsAnEmptyArchive) {
  TCompress c;
  c.Key = 5;
  TMemoryStream s(std::vector<uint8_t>(20, 0xEE));
  ArchiveHeader h;
  // Preset to a non-zero value so the test shows that the read really resets it to 0.
  h.TotalSize = 99;
  std::string id;
  c.ReadArchiveHeader(s, h, id);
  EXPECT_EQ(h.TotalSize, 0);
  EXPECT_EQ(h.ArchiveType, 1);
  EXPECT_EQ(h.LockType, 2);
  EXPECT_EQ(s.Position(), 0);
}

TEST(ArchiveHeaderTest, ValidationOrderAndMessages) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::string message;
  };
  auto bad_signature = RawHeader(0, "LH5", 0);
  bad_signature[3] = 'k';
  // Each case breaks one check while the earlier checks pass, which pins the order: signature,
  // then archive type, then method id. With no OnRecognize handler, method ids match
  // case-sensitively, so "lh5" is refused.
  const Case cases[] = {
      {bad_signature, "Can't recognize compressed file header"},  // signature checked before the type
      {RawHeader(0, "LH5", 0), "Archive type must be caMulti"},
      {RawHeader(0, "lh5"), "Unrecognized compression method: \"lh5\" in header"},
      {RawHeader(0, "ZIP"), "Unrecognized compression method: \"ZIP\" in header"},
  };
  for (const Case& c : cases) {
    TCompress comp;
    TMemoryStream s(c.bytes);
    ArchiveHeader h;
    std::string id;
    try {
      comp.ReadArchiveHeader(s, h, id);
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  // Besides its message, a bad signature must surface as EInvalidHeader in particular, so callers
  // can catch it by type.
  EXPECT_THROW(
      {
        TCompress comp;
        TMemoryStream s(bad_signature);
        ArchiveHeader h;
        std::string id;
        comp.ReadArchiveHeader(s, h, id);
      },
      EInvalidHeader);
}

TEST(ArchiveHeaderTest, MethodIdentifiersAndRecognize) {
  TCompress c;
  const char* ids[] = {"NON", "RLE", "LZH", "CUS", "LH5"};
  // The five built-in ids map to method numbers 0 to 4 in this order, so "LH5" is coLZH5.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c.MethodFromId(ids[i]), i);
  std::vector<std::string> asked;
  // Unknown ids go to OnRecognize with recognized starting false. Setting it to true turns the id
  // into coCustom, and leaving it false throws.
  c.OnRecognize = [&](const std::string& id, bool& recognized) {
    asked.push_back(id);
    EXPECT_FALSE(recognized);
    recognized = id == "lh5";
  };
  EXPECT_EQ(c.MethodFromId("lh5"), coCustom);
  EXPECT_THROW(c.MethodFromId("XYZ"), EUnrecognizedCompressionMethod);
  EXPECT_EQ(asked, (std::vector<std::string>{"lh5", "XYZ"}));

  // Once recognized, a custom id passes ReadArchiveHeader too. The raw id is handed back, and the
  // stream is left at offset 21, just after the header.
  TMemoryStream s(RawHeader(7, "lh5"));
  ArchiveHeader h;
  std::string id;
  c.ReadArchiveHeader(s, h, id);
  EXPECT_EQ(id, "lh5");
  EXPECT_EQ(h.TotalSize, 7);
  EXPECT_EQ(s.Position(), 21);
}

TEST(EntryHeaderTest, NamesAndEndOfArchive) {
  TCompress c;
  EntryHeader h;
  // Preset so the test shows that an empty stored name still overwrites the caller's string.
  std::string name = "stale";
  {
    std::vector<uint8_t> raw;
    AppendRawEntry(raw, "", Bytes("xy"), {});
    TMemoryStream s(raw);
    ASSERT_TRUE(c.ReadEntryHeader(s, h, name));
    EXPECT_EQ(name, "");
    // The position after a successful read is 25 plus the name length; for the nine-character name
    // below that is 34.
    EXPECT_EQ(s.Position(), 25);  // at the first data byte
  }
  {
    std::vector<uint8_t> raw;
    AppendRawEntry(raw, "dir\\a.txt", Bytes("xy"), {});
    TMemoryStream s(raw);
    ASSERT_TRUE(c.ReadEntryHeader(s, h, name));
    EXPECT_EQ(name, "dir\\a.txt");
    EXPECT_EQ(s.Position(), 34);
  }
  auto entry_with = [](auto tweak) {
    EntryHeader e;
    e.NameLength = 1;
    tweak(e);
    std::vector<uint8_t> raw;
    Append(raw, e.Encode());
    raw.push_back('a');
    return raw;
  };
  // Each of these ends the archive quietly with false instead of throwing. The last one would move
  // the next header back to this entry's own start, so listing would repeat it for ever.
  const std::vector<std::vector<uint8_t>> ends = {
      std::vector<uint8_t>(24, 0),                                 // short header
      entry_with([](EntryHeader& e) { e.NameLength = -1; }),       // negative name length
      entry_with([](EntryHeader& e) { e.NameLength = 2; }),        // name cut short
      entry_with([](EntryHeader& e) { e.CompressedSize = -25; }),  // would step back and loop
  };
  for (const auto& raw : ends) {
    TMemoryStream s(raw);
    EXPECT_FALSE(c.ReadEntryHeader(s, h, name));
  }
}

// Builds test data for lock type 2 by XOR-ing byte i with byte i%4 of the key, lowest byte first.
// For 0x12345678 that is 0x78, 0x56, 0x34, 0x12, repeating. Applying it twice restores the input.
std::vector<uint8_t> Scramble(std::vector<uint8_t> data, int32_t key) {
  for (size_t i = 0; i < data.size(); ++i)
    data[i] ^= static_cast<uint8_t>(static_cast<uint32_t>(key) >> (8 * (i % 4)));
  return data;
}

// Stored entries exercise the checksum test and the key lock without depending on a codec.
TEST(ExpandEntryTest, ChecksumAndKeyLock) {
  const std::vector<uint8_t> plain = Bytes("The quick brown fox");
  const int32_t sum = SumOf(plain);
  const int32_t key = 0x12345678;
  enum Outcome { kOk, kBadChecksum, kInvalidKey };
  struct Case {
    const char* what;
    std::vector<uint8_t> stored;
    int32_t checksum;
    int32_t lock_type;
    int32_t component_key;
    Outcome outcome;
    bool plain_output;
  };
  // Rules traced by the cases. A stored checksum of 0 skips the test, and a lock type of 0 or
  // below counts as open. A locked entry passes if the stored value equals the plain sum, or the
  // plain sum plus the key. A mismatch is EInvalidKey when the entry is locked and EBadChecksum
  // when it is open.
  const Case cases[] = {
      {"open entry, right sum", plain, sum, 0, 0, kOk, true},
      {"open entry with a key set", plain, sum, 0, key, kOk, true},
      {"stored checksum 0 is not tested", plain, 0, 0, 0, kOk, true},
      {"wrong sum", plain, sum + 1, 0, 0, kBadChecksum, true},
      {"negative lock type is open", plain, sum + 1, -3, 0, kBadChecksum, true},
      {"lock 1, right key", plain, sum + key, 1, key, kOk, true},
      {"lock 1, wrong key decodes but fails", plain, sum + key, 1, key + 1, kInvalidKey, true},
      {"lock 2, right key", Scramble(plain, key), sum + key, 2, key, kOk, true},
      {"lock 2, wrong key", Scramble(plain, key), sum + key, 2, key ^ 0x100, kInvalidKey, false},
      {"plain sum wins before the key test", plain, sum, 1, 77, kOk, true},
      {"locked with wrong sum", plain, sum + 5, 3, 1, kInvalidKey, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TCompress comp;
    comp.Key = c.component_key;
    TMemoryStream source(c.stored);
    TMemoryStream dest;
    try {
      comp.ExpandEntry(dest, source, static_cast<int32_t>(c.stored.size()),
                       static_cast<int32_t>(plain.size()), c.checksum, coNone, "NON", c.lock_type);
      EXPECT_EQ(c.outcome, kOk);
    } catch (const EInvalidKey&) {
      EXPECT_EQ(c.outcome, kInvalidKey);
    } catch (const EBadChecksum&) {
      EXPECT_EQ(c.outcome, kBadChecksum);
    }
    // Whatever the outcome, the whole stored entry is consumed, so the stream is left where the
    // next header begins.
    EXPECT_EQ(source.Position(), static_cast<int64_t>(c.stored.size()));
    // Only lock type 2 changes the bytes. With a wrong key it descrambles into garbage, while lock
    // type 1 writes the plain bytes and fails only on the checksum.
    EXPECT_EQ(dest.Data() == plain, c.plain_output);
  }
}

// With no key set (Key left at 0), a locked entry is refused before anything is read or written,
// for lock types 1 and 2 alike.
TEST(ExpandEntryTest, LockedEntryWithoutKeyReadsNothing) {
  for (int32_t lock : {1, 2}) {
    TCompress comp;
    std::vector<uint8_t> data = Bytes("abc");
    TMemoryStream source(data);
    TMemoryStream dest;
    EXPECT_THROW(comp.ExpandEntry(dest, source, 3, 3, SumOf(data), coNone, "NON", lock), EInvalidKey);
    EXPECT_EQ(source.Position(), 0);
    EXPECT_TRUE(dest.Data().empty());
  }
}

TEST(ExpandEntryTest, CustomMethodGoesToOnExpand) {
  TCompress comp;
  TMemoryStream source(Bytes("0123456789"));
  TMemoryStream dest;
  // No handler: nothing read or written; only a stored checksum of 0 passes.
  comp.ExpandEntry(dest, source, 10, 10, 0, coCustom, "CUS", 0);
  EXPECT_EQ(source.Position(), 0);
  EXPECT_TRUE(dest.Data().empty());
  EXPECT_THROW(comp.ExpandEntry(dest, source, 10, 10, 5, coCustom, "CUS", 0), EBadChecksum);

  // The handler receives the sizes and the id unchanged, and a checksum starting at 0. Whatever it
  // leaves in checksum is compared with the stored value.
  comp.OnExpand = [](TStream& d, TStream& s, int32_t source_size, int32_t dest_size, const std::string& id,
                     int32_t& checksum) {
    EXPECT_EQ(source_size, 4);
    EXPECT_EQ(dest_size, 8);
    EXPECT_EQ(id, "abc");
    EXPECT_EQ(checksum, 0);
    std::vector<uint8_t> buf(4);
    s.ReadBuffer(buf.data(), 4);
    d.WriteBuffer(buf.data(), 4);
    d.WriteBuffer(buf.data(), 4);
    checksum = 4242;
  };
  comp.ExpandEntry(dest, source, 4, 8, 4242, coCustom, "abc", 0);
  // The source is still at 0 here, because the handler-less calls read nothing, so the handler
  // reads "0123" and writes it twice.
  EXPECT_EQ(dest.View(), "01230123");
  EXPECT_THROW(comp.ExpandEntry(dest, source, 4, 8, 1, coCustom, "abc", 0), EBadChecksum);
}

TEST(ExpandEntryTest, UndecodableLockedDataMeansWrongKey) {
  // A length-code table whose three codes of length 1 cannot form a prefix code.
  BitWriter w;
  // Bit fields in writing order are a block count of 1, a 5-bit count of 3, and three 3-bit
  // lengths of 1. Three codes of length 1 cannot form a prefix code, since only two such codes
  // exist.
  w.Put(16, 1).Put(5, 3).Put(3, 1).Put(3, 1).Put(3, 1).Put(2, 0).Put(9, 0);
  const std::vector<uint8_t> bad = w.Bytes();
  for (int32_t lock : {0, 1, 2}) {
    TCompress comp;
    comp.Key = 99;
    TMemoryStream source(bad);
    TMemoryStream dest;
    auto expand = [&] {
      comp.ExpandEntry(dest, source, static_cast<int32_t>(bad.size()), 10, 0, coLZH5, "LH5", lock);
    };
    // An open entry reports the broken table itself. A locked one reports it as EInvalidKey, since
    // undecoded locked data points to a wrong key.
    if (lock == 0) {
      EXPECT_THROW(expand(), ELZHBadDecodeTable);
    } else {
      EXPECT_THROW(expand(), EInvalidKey) << lock;
    }
  }
}

TEST(ExpandEntryTest, UnknownMethodByteWritesNothing) {
  TCompress comp;
  TMemoryStream source(Bytes("data"));
  TMemoryStream dest;
  // Method byte 9 matches no built-in method and is not coCustom. Nothing is written and the
  // computed checksum stays 0, so only a stored 0 passes.
  comp.ExpandEntry(dest, source, 4, 4, 0, 9, "NON", 0);
  EXPECT_TRUE(dest.Data().empty());
  EXPECT_THROW(comp.ExpandEntry(dest, source, 4, 4, 1, 9, "NON", 0), EBadChecksum);
}

TEST(ExpandEntryTest, ProgressReachesTheOwner) {
  TCompress comp;
  std::vector<int32_t> seen;
  comp.OnShowProgress = [&](int32_t& p) { seen.push_back(p); };
  auto data = RandomBytes(20000, 3);
  TMemoryStream source(data);
  TMemoryStream dest;
  // Progress over 20000 stored bytes must start at 0 and end at 100, with steps in between
  // reaching OnShowProgress.
  comp.ExpandEntry(dest, source, 20000, 20000, SumOf(data), coNone, "NON", 0);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  EXPECT_GT(seen.size(), 3u);
}

TEST(TargetPathTest, SetterAppendsBackslash) {
  TCompress c;
  // The separator is appended only when missing. An empty path stays empty, so names then resolve
  // against the current folder.
  EXPECT_EQ(c.TargetPath(), "");
  c.SetTargetPath("C:\\Out");
  EXPECT_EQ(c.TargetPath(), "C:\\Out\\");
  c.SetTargetPath("C:\\Out\\");
  EXPECT_EQ(c.TargetPath(), "C:\\Out\\");
  c.SetTargetPath("");
  EXPECT_EQ(c.TargetPath(), "");
}

}  // namespace
}  // namespace tavora::test

namespace tavora::test {
namespace {

// An entry's data that ends before its declared size: ten real bytes that declare 2 GB (a bomb)
// or a little more than they hold (a cut entry). Every built-in method stops with an error at
// once instead of making up the rest, and what it wrote stays small.
TEST(ExpandEntryTest, DataThatEndsBeforeTheDeclaredSizeStopsTheEntry) {
  const std::vector<uint8_t> ten = Bytes("0123456789");
  for (TCompressionMethod method : {coNone, coRLE, coLZH, coLZH5}) {
    TMemoryEntry e{"bomb.bin", ten, {}};
    e.Options.Method = method;
    // Each method's ten bytes are encoded by building a real one-entry archive. The entry's data
    // is then cut out of it, starting right after the archive header, the entry header and the
    // name.
    const std::vector<uint8_t> archive = BuildArchive({e}, kMethodIds[method]);
    const EntryHeader header = EntryHeader::Decode(archive.data() + ArchiveHeader::kSize);
    const size_t data_at = ArchiveHeader::kSize + EntryHeader::kSize + static_cast<size_t>(header.NameLength);
    const std::vector<uint8_t> data(
        archive.begin() + static_cast<std::ptrdiff_t>(data_at),
        archive.begin() + static_cast<std::ptrdiff_t>(data_at + header.CompressedSize));
    // The declared sizes cover the int32 maximum, one byte more than the data holds, and a
    // page-sized amount. Each must end in EEntryDataEnded instead of padding the output.
    for (int32_t declared : {2147483647, 11, 4096}) {
      SCOPED_TRACE(std::string(kMethodIds[method]) + " declaring " + std::to_string(declared));
      TCompress comp;
      TMemoryStream source(data);
      TNullStream dest;
      EXPECT_THROW(comp.ExpandEntry(dest, source, header.CompressedSize, declared, header.StoredChecksum,
                                    header.EntryMethod, kMethodIds[method], 0),
                   EEntryDataEnded);
      // The output size is bounded by 64 << 20, that is 67108864 bytes, far below the 2147483647
      // declared.
      EXPECT_LT(dest.Size(), 64 << 20);
    }
    TCompress comp;
    TMemoryStream source(data);
    TNullStream dest;
    // The same data declaring its true size of 10 must expand without error, which shows that the
    // failures above come from the size alone.
    comp.ExpandEntry(dest, source, header.CompressedSize, 10, header.StoredChecksum, header.EntryMethod,
                     kMethodIds[method], 0);
    EXPECT_EQ(dest.Size(), 10);
  }
}

}  // namespace
}  // namespace tavora::test
