#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "LzhTestStreams.h"
#include "archive/LzhAdaptiveTree.h"
#include "archive/LzhDecoder.h"
#include "archive/LzhEncoder.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

using namespace lzh;

// Text with long and short repeats, the kind of data installers carry.
std::vector<uint8_t> SampleText(size_t size, uint32_t seed) {
  static const char* const kWords[] = {
      "setup ",  "install ", "the ", "folder ", "\r\n", "C:\\Program Files\\",
      "Tavora ", "file ",    "of ",  "a ",      "0123", "registry key "};
  std::mt19937 random(seed);
  std::vector<uint8_t> out;
  while (out.size() < size) {
    const std::string word = kWords[random() % 12];
    out.insert(out.end(), word.begin(), word.end());
    if (random() % 7 == 0) out.push_back(static_cast<uint8_t>(random()));
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> SmallAlphabet(size_t size, uint32_t seed, unsigned letters) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out(size);
  for (auto& b : out) b = static_cast<uint8_t>('a' + random() % letters);
  return out;
}

std::vector<uint8_t> Periodic(size_t size, size_t period) {
  auto base = RandomBytes(period, static_cast<uint32_t>(period));
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; ++i) out[i] = base[i % period];
  return out;
}

TEST(LzhEncoderTest, EmptySourceGivesEmptyStream) {
  int32_t checksum = -1;
  EXPECT_TRUE(LzhCompress({}, 0, &checksum).empty());
  EXPECT_EQ(checksum, 0);
}

TEST(LzhEncoderTest, OneByteCodesAsItsNineBitCodePadded) {
  ManualTransfer roomy(Bytes("A"), 2);
  CompressLZH(roomy.work, 0);
  EXPECT_EQ(roomy.Output(), (std::vector<uint8_t>{0xE6, 0x80}));

  ManualTransfer tight(Bytes("A"), 1);
  EXPECT_THROW(CompressLZH(tight.work, 0), EUnableToCompress);
  // Through ProcessStream the allowance is the source size, so one byte never pays.
  EXPECT_THROW(LzhCompress(Bytes("A")), EUnableToCompress);
}

TEST(LzhEncoderTest, IncompressibleSourceGivesUp) {
  try {
    LzhCompress(RandomBytes(20000, 3));
    FAIL() << "random bytes compressed";
  } catch (const EUnableToCompress& e) {
    EXPECT_STREQ(e.what(), "Could not compress data, will store instead");
  }
}

TEST(LzhEncoderTest, SpacesCodeAsMatchesFromTheStart) {
  const std::vector<uint8_t> spaces(3000, ' ');
  const auto stream = LzhCompress(spaces);
  // 50 matches of 60 bytes against the spaces before the start: a few bits each.
  EXPECT_LT(stream.size(), 100u);
  ManualTransfer reader(stream);
  TLzhDecoder decoder(reader.work);
  decoder.InitAdaptiveTree();
  EXPECT_EQ(decoder.ReadAdaptiveSymbol(), 60 + kMatchSymbolBase);
  // Each space inserted before the look-ahead replaces the nearer one, equal to it in all 60
  // bytes, so the farthest of them is left to match.
  EXPECT_EQ(decoder.ReadMatchPosition(), 59);
  EXPECT_EQ(LzhExpand(stream, 3000), spaces);
}

TEST(LzhEncoderTest, CodesLongerThanSixteenBitsAreWrittenInFull) {
  ManualTransfer out({});
  TLzhEncoder encoder(out.work);
  encoder.InitAdaptiveTree();
  // Counts that grow like the Fibonacci numbers make a chain of nine nodes above the rest of the
  // tree, whose deepest leaves then sit 18 levels down; no rebuild comes before.
  std::vector<long> totals = {kSymbols}, chain = {kSymbols};
  totals.push_back(totals.back() + chain.back());
  while (totals.back() + totals[totals.size() - 2] < kMaxCount) {
    chain.push_back(totals[totals.size() - 2]);
    totals.push_back(totals.back() + chain.back());
  }
  for (size_t k = 0; k < chain.size(); ++k)
    for (long n = 1; n < chain[k]; ++n) UpdateAdaptiveTree(encoder.tree, kSymbols - 1 - static_cast<int>(k));
  int deepest = 0;
  for (int s = 0; s < kSymbols; ++s)
    if (AdaptiveCodeLength(encoder.tree, s) > AdaptiveCodeLength(encoder.tree, deepest)) deepest = s;
  ASSERT_GT(AdaptiveCodeLength(encoder.tree, deepest), 16);

  const TAdaptiveTree before = encoder.tree;
  const int symbols[] = {deepest, 'x', deepest, kSymbols - 1, deepest};
  for (int s : symbols) encoder.EncodeSymbol(s);
  encoder.FlushBits();

  ManualTransfer in(out.Output());
  TLzhDecoder decoder(in.work);
  decoder.InitAdaptiveTree();
  decoder.tree = before;
  for (int s : symbols) EXPECT_EQ(decoder.ReadAdaptiveSymbol(), s);
}

struct RoundTripCase {
  const char* name;
  std::vector<uint8_t> data;
  bool pays = true;  // compresses to less than the source
};

std::vector<RoundTripCase> RoundTripCases() {
  std::vector<RoundTripCase> cases = {
      {"two bytes", Bytes("AB"), false},
      {"three equal", Bytes("AAA"), false},
      {"short text", Bytes("abcabcabcabcabcabc and abc again")},
      {"all byte values", {}},
      {"zeros", std::vector<uint8_t>(100000, 0)},
      // Enough symbols to rebuild the adaptive tree many times.
      {"long text", SampleText(400000, 1)},
      {"small alphabet", SmallAlphabet(150000, 2, 3)},
      // Repeats exactly at, just inside and just outside the window's reach.
      {"period 4035", Periodic(30000, 4035)},
      {"period 4036", Periodic(30000, 4036)},
      {"period 4096", Periodic(30000, 4096), false},  // beyond the farthest match
      {"period 61", Periodic(20000, 61)},
      {"spaces then text", {}},
  };
  for (int b = 0; b < 256; ++b) cases[3].data.insert(cases[3].data.end(), 40, static_cast<uint8_t>(b));
  cases.back().data.assign(5000, ' ');
  auto text = SampleText(20000, 9);
  cases.back().data.insert(cases.back().data.end(), text.begin(), text.end());
  return cases;
}

TEST(LzhEncoderTest, StreamsDecodeToTheSource) {
  for (const auto& c : RoundTripCases()) {
    SCOPED_TRACE(c.name);
    // Short sources do not pay, so they are coded without the allowance.
    ManualTransfer encoder(c.data);
    CompressLZH(encoder.work, 0);
    const auto stream = encoder.Output();
    if (c.pays) {
      EXPECT_LT(stream.size(), c.data.size());
      EXPECT_EQ(LzhCompress(c.data), stream);
    }
    int32_t out_sum = 0;
    EXPECT_EQ(LzhExpand(stream, static_cast<int32_t>(c.data.size()), 0, false, &out_sum), c.data);
    EXPECT_EQ(static_cast<uint32_t>(out_sum), ByteSum(c.data));
  }
}

TEST(LzhEncoderTest, ScrambledStreamsDecodeWithTheKey) {
  const auto data = SampleText(30000, 4);
  const uint32_t key = 0xC0FFEE42;
  const auto stream = LzhCompress(data, key);
  EXPECT_NE(stream, LzhCompress(data));
  EXPECT_EQ(LzhExpand(stream, static_cast<int32_t>(data.size()), key, true), data);
}

// Decodes the stream symbol by symbol and checks every step against a search of the whole
// window: each match is real, as long as the longest one available (up to 60 bytes and the
// rest of the data), and a literal is sent only where no match of three bytes exists.
void ExpectLongestMatches(const std::vector<uint8_t>& data) {
  const auto stream = LzhCompress(data);
  // The data as the encoder sees it: behind 4036 spaces, of which the last 60 are searchable.
  std::vector<uint8_t> text(kStartPosition, ' ');
  text.insert(text.end(), data.begin(), data.end());
  const size_t first_searchable = kStartPosition - kLookAhead;
  ManualTransfer reader(stream);
  TLzhDecoder decoder(reader.work);
  decoder.InitAdaptiveTree();
  size_t r = kStartPosition;
  while (r < text.size()) {
    const size_t remaining = std::min<size_t>(kLookAhead, text.size() - r);
    size_t best = 0;
    // The oldest position of the window stays searchable until the next byte overwrites it.
    for (size_t q = std::max(first_searchable, r - kStartPosition); q < r; ++q) {
      size_t n = 0;
      while (n < remaining && text[q + n] == text[r + n]) ++n;
      best = std::max(best, n);
    }
    const int symbol = decoder.ReadAdaptiveSymbol();
    if (symbol < 256) {
      ASSERT_LT(best, 3u) << "literal at " << r - kStartPosition;
      ASSERT_EQ(symbol, text[r]);
      ++r;
    } else {
      const size_t length = static_cast<size_t>(symbol - kMatchSymbolBase);
      const size_t distance = static_cast<size_t>(decoder.ReadMatchPosition()) + 1;
      ASSERT_EQ(length, best) << "match at " << r - kStartPosition;
      ASSERT_LE(distance, r - first_searchable);
      for (size_t k = 0; k < length; ++k) ASSERT_EQ(text[r - distance + k], text[r + k]);
      r += length;
    }
  }
}

TEST(LzhEncoderTest, EveryMatchIsTheLongestInTheWindow) {
  ExpectLongestMatches(SampleText(30000, 5));
  ExpectLongestMatches(SmallAlphabet(20000, 6, 2));
  ExpectLongestMatches(SmallAlphabet(20000, 8, 5));
  ExpectLongestMatches(Periodic(12000, 4000));
}

}  // namespace
}  // namespace tavora::test
