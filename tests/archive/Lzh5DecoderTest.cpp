#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "archive/Lzh5Decoder.h"
#include "archive/ProcessStream.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

std::vector<uint8_t> Expand(const std::vector<uint8_t>& stream, int32_t dest_size) {
  return RunCodec(coLZH5, true, stream, dest_size).out;
}

TEST(Lzh5Decoder, DecodesTheSingleByteStream) {
  auto run = RunCodec(coLZH5, true, {0x00, 0x01, 0x00, 0x00, 0x04, 0x10, 0x00}, 1);
  EXPECT_EQ(run.out, std::vector<uint8_t>{0x41});
  EXPECT_EQ(run.checksum, 0x41);
}

TEST(Lzh5Decoder, DestSizeZeroReadsNothing) {
  TCompThreadSafety work;
  TMemoryStream source(Bytes("anything"));
  TMemoryStream dest;
  int32_t checksum = 5;
  std::vector<int32_t> reports;
  ProcessStream(work, dest, source, 8, 0, coLZH5, checksum, true, false, 0,
                [&](int32_t& p) { reports.push_back(p); });
  EXPECT_EQ(source.Position(), 0);
  EXPECT_TRUE(dest.Data().empty());
  EXPECT_EQ(checksum, 0);
  EXPECT_EQ(reports, (std::vector<int32_t>{0, 100}));
}

TEST(Lzh5Decoder, SingleValueTablesReadNoBitsAndCountZeroMeans65536Codes) {
  BitWriter w;
  SingleValueBlock(w, 0, 'A');
  SingleValueBlock(w, 1, 'B');
  auto out = Expand(w.Bytes(), 65537);
  ASSERT_EQ(out.size(), 65537u);
  EXPECT_EQ(std::count(out.begin(), out.end(), 'A'), 65536);
  EXPECT_EQ(out.back(), 'B');
}

TEST(Lzh5Decoder, MatchesCopyFromTheWindow) {
  // A match at the very start copies the window's initial spaces.
  BitWriter w1;
  SingleValueBlock(w1, 2, 256);
  EXPECT_EQ(Expand(w1.Bytes(), 6), Bytes("      "));

  // Position 0 and length 256 repeat the previous byte.
  BitWriter w2;
  SingleValueBlock(w2, 1, 'Z');
  SingleValueBlock(w2, 1, 509);
  EXPECT_EQ(Expand(w2.Bytes(), 257), std::vector<uint8_t>(257, 'Z'));

  // A match is copied whole even past DestSize.
  EXPECT_EQ(Expand(w2.Bytes(), 2).size(), 257u);

  // Position symbol 13 with its 12 extra bits: 4096 + 4095 = 8191, that is 8192 back, which
  // from the second byte is the window's initial space, not the 'q' just written.
  BitWriter w3;
  SingleValueBlock(w3, 1, 'q');
  SingleValueBlock(w3, 1, 256, 13).Put(12, 4095);
  EXPECT_EQ(Expand(w3.Bytes(), 4), Bytes("q   "));
}

TEST(Lzh5Decoder, EndOfInputGoesOnWithZeroBits) {
  // Nothing at all: the all-zero header reads as 65536 codes with length-code and literal
  // tables of value 0, so the output is zero bytes up to DestSize.
  EXPECT_EQ(Expand({}, 300), std::vector<uint8_t>(300, 0));
  // A stream cut after four code bits: the missing bits are 0. The length-code table is the
  // single value 3, so both literal lengths are 1: code '0' is byte 0, code '1' byte 1.
  BitWriter w;
  w.Put(16, 8).Put(5, 0).Put(5, 3).Put(9, 2).Put(4, 0).Put(4, 0);
  w.Put(1, 1).Put(1, 1).Put(1, 0).Put(1, 1);
  EXPECT_EQ(Expand(w.Bytes(), 8), (std::vector<uint8_t>{1, 1, 0, 1, 0, 0, 0, 0}));
}

TEST(Lzh5Decoder, SumTestOfTheLengthCodeTable) {
  // Three length-code symbols of length 1 sum to 98304: rejected; two pass.
  BitWriter bad;
  bad.Put(16, 1).Put(5, 3).Put(3, 1).Put(3, 1).Put(3, 1).Put(2, 0);
  bad.Put(9, 0);
  auto run_bad = [&] { Expand(bad.Bytes(), 10); };
  EXPECT_THROW(run_bad(), ELZHBadDecodeTable);

  BitWriter good;
  // Symbols 0 and 1 of length 1: code '0' is symbol 0 (one zero length), '1' symbol 1 (a run).
  good.Put(16, 1).Put(5, 2).Put(3, 1).Put(3, 1);
  good.Put(9, 1).Put(1, 0);  // one literal length: symbol 0 -> 0
  good.Put(4, 0).Put(4, 0);  // no positions
  // All literal lengths 0 with a count of 1: the literal table cannot decode anything.
  EXPECT_THROW(Expand(good.Bytes(), 1), ELZHBadDecodeTable);
}

struct DamagedCase {
  const char* name;
  std::vector<uint8_t> stream;
};

std::vector<DamagedCase> DamagedStreams() {
  std::vector<DamagedCase> cases;
  {
    // Length-code lengths: symbol 0 and 2 of length 1; a run of 531 zero literal lengths.
    BitWriter w;
    w.Put(16, 1).Put(5, 3).Put(3, 1).Put(3, 0).Put(3, 1).Put(2, 0);
    w.Put(9, 5).Put(1, 1).Put(9, 511);
    cases.push_back({"zero run past the literal lengths", w.Bytes()});
  }
  {
    // A length-code length of 20 (seven bits 1, then thirteen 1 bits) beside a complete code.
    BitWriter w;
    w.Put(16, 1).Put(5, 3).Put(3, 1).Put(3, 1).Put(3, 7).Put(13, 0x1FFF).Put(2, 0);
    w.Put(9, 0).Put(9, 'a');
    cases.push_back({"length above 16", w.Bytes()});
  }
  {
    // Four length codes of length 1 sum to 131072, a multiple of 65536.
    BitWriter w;
    w.Put(16, 1).Put(5, 4).Put(3, 1).Put(3, 1).Put(3, 1).Put(2, 0).Put(3, 1);
    w.Put(9, 3).Put(1, 0).Put(1, 0).Put(1, 0);
    cases.push_back({"over-full code", w.Bytes()});
  }
  for (uint32_t v : {510u, 511u}) {
    BitWriter w;
    SingleValueBlock(w, 1, v);
    cases.push_back({"single literal outside the alphabet", w.Bytes()});
  }
  for (uint32_t v : {14u, 15u}) {
    BitWriter w;
    SingleValueBlock(w, 1, 300, v);
    cases.push_back({"single position outside the alphabet", w.Bytes()});
  }
  for (uint32_t v : {19u, 31u}) {
    BitWriter w;
    w.Put(16, 1).Put(5, 0).Put(5, v).Put(9, 3);
    cases.push_back({"single length code outside the alphabet", w.Bytes()});
  }
  {
    // Position lengths all 0 with a count of 2: the table is empty but a match needs it.
    BitWriter w;
    w.Put(16, 1).Put(5, 0).Put(5, 0).Put(9, 0).Put(9, 300).Put(4, 2).Put(3, 0).Put(3, 0).Put(2, 0);
    cases.push_back({"empty position table", w.Bytes()});
  }
  return cases;
}

TEST(Lzh5Decoder, DamagedTablesAreRejected) {
  for (const auto& c : DamagedStreams()) {
    EXPECT_THROW(Expand(c.stream, 1000), ELZHBadDecodeTable) << c.name;
  }
}

TEST(Lzh5Decoder, UnusedDamagedPositionTableDoesNotMatter) {
  // A block of literals only may carry a position table no match ever consults.
  BitWriter w;
  SingleValueBlock(w, 3, 'x', 15);
  EXPECT_EQ(Expand(w.Bytes(), 3), Bytes("xxx"));
}

TEST(Lzh5Decoder, BadTableKeepsTheWholeBlocksAlreadyWritten) {
  BitWriter w;
  SingleValueBlock(w, 10000, 'A');
  SingleValueBlock(w, 1, 510);
  auto stream = w.Bytes();
  TCompThreadSafety work;
  TMemoryStream source(stream);
  TMemoryStream dest;
  int32_t checksum = 77;
  EXPECT_THROW(ProcessStream(work, dest, source, static_cast<int32_t>(stream.size()), 20000, coLZH5, checksum,
                             true, false, 0, nullptr),
               ELZHBadDecodeTable);
  EXPECT_EQ(dest.Data(), std::vector<uint8_t>(8192, 'A'));
  EXPECT_EQ(checksum, 77);
}

TEST(Lzh5Decoder, ScrambledInputDecodesWithTheKey) {
  std::vector<uint8_t> stream = {0x00, 0x01, 0x00, 0x00, 0x04, 0x10, 0x00};
  const uint32_t key = 0x12345678;
  for (size_t i = 0; i < stream.size(); ++i) stream[i] ^= static_cast<uint8_t>(key >> (8 * (i % 4)));
  EXPECT_EQ(RunCodec(coLZH5, true, stream, 1, key, true).out, std::vector<uint8_t>{0x41});
}

}  // namespace
}  // namespace tavora::test
