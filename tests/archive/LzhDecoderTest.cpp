#include <gtest/gtest.h>

#include <random>

#include "LzhTestStreams.h"
#include "archive/LzhAdaptiveTree.h"
#include "archive/LzhDecoder.h"
#include "archive/ProcessStream.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

using namespace lzh;

TEST(LzhAdaptiveTreeTest, InitialTreeGivesNineBitCodesBelow116AndEightBitCodesAbove) {
  TAdaptiveTree tree;
  InitAdaptiveTree(tree);
  for (int s = 0; s < kSymbols; ++s) EXPECT_EQ(AdaptiveCodeLength(tree, s), s < 116 ? 9 : 8) << s;
}

// The ordering the decoder and encoder rely on: counts never decrease with the node number,
// every inner node counts what its two children count, and parents point back.
void ExpectConsistent(const TAdaptiveTree& tree) {
  for (int n = 0; n + 1 < kNodes; ++n) ASSERT_LE(tree.counts[n], tree.counts[n + 1]) << n;
  for (int n = 0; n < kNodes; ++n) {
    const unsigned child = tree.children[n];
    if (child >= kNodes) {
      ASSERT_EQ(tree.parents[child], n);
    } else {
      ASSERT_EQ(tree.parents[child], n);
      ASSERT_EQ(tree.parents[child + 1], n);
      ASSERT_EQ(tree.counts[n], tree.counts[child] + tree.counts[child + 1]) << n;
    }
  }
}

TEST(LzhAdaptiveTreeTest, UpdatesKeepTheTreeOrderedAcrossRebuilds) {
  TAdaptiveTree tree;
  InitAdaptiveTree(tree);
  std::mt19937 random(7);
  // Skewed symbols make deep trees and many exchanges; 100000 updates pass several rebuilds.
  std::geometric_distribution<int> skewed(0.05);
  int rebuilds = 0;
  for (int k = 0; k < 100000; ++k) {
    const int symbol = (skewed(random) * 37) % kSymbols;
    if (tree.counts[kRoot] == kMaxCount) ++rebuilds;
    UpdateAdaptiveTree(tree, symbol);
    if (k % 997 == 0) ExpectConsistent(tree);
  }
  ExpectConsistent(tree);
  EXPECT_GE(rebuilds, 3);
  // The first rebuild comes at the 32455th symbol: the root starts at 314.
  InitAdaptiveTree(tree);
  for (int k = 0; k < 32454; ++k) UpdateAdaptiveTree(tree, 65);
  EXPECT_EQ(tree.counts[kRoot], kMaxCount);
  UpdateAdaptiveTree(tree, 65);
  EXPECT_LT(tree.counts[kRoot], kMaxCount);
  ExpectConsistent(tree);
}

TEST(LzhPositionCodeTest, TableDecodesEveryCodeWithItsLength) {
  const int lengths[64] = {3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
                           6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
                           7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
  for (int u = 0; u < 64; ++u) {
    EXPECT_EQ(kPositionCode.length[u], lengths[u]) << u;
    const unsigned b = kPositionCode.code[u];
    EXPECT_EQ(kPositionCode.upper[b], u);
    EXPECT_EQ(kPositionCode.bits[b], lengths[u]);
  }
  // Every eight-bit value starts with exactly one code.
  for (unsigned b = 0; b < 256; ++b) {
    const unsigned u = kPositionCode.upper[b];
    EXPECT_EQ(b >> (8 - kPositionCode.bits[b]), kPositionCode.code[u] >> (8 - kPositionCode.length[u]));
  }
}

TEST(LzhDecoderTest, KnownStreamDecodesToOneByte) {
  int32_t checksum = 0;
  EXPECT_EQ(LzhExpand({0xE6, 0x80}, 1, 0, false, &checksum), Bytes("A"));
  EXPECT_EQ(checksum, 0x41);
}

TEST(LzhDecoderTest, ZeroSizeReadsNothing) {
  TCompThreadSafety work;
  TMemoryStream source(Bytes("whatever"));
  TMemoryStream dest;
  int32_t checksum = -1;
  ProcessStream(work, dest, source, 8, 0, coLZH, checksum, true, false, 0, nullptr);
  EXPECT_EQ(source.Position(), 0);
  EXPECT_TRUE(dest.Data().empty());
  EXPECT_EQ(checksum, 0);
}

TEST(LzhDecoderTest, ShortSourceStopsOnceTheLookAheadIsUsedUp) {
  // After the input ends the decoder may read a few zero bytes (its bit buffer looks ahead), but
  // it never makes up a whole file from nothing: a size its input cannot hold stops it.
  for (int32_t size : {5000, 1 << 30}) EXPECT_THROW(LzhExpand({}, size), EEntryDataEnded) << size;
}

TEST(LzhDecoderTest, ScrambledStreamDecodesWithTheKey) {
  const uint32_t key = 0x5A3C9611;
  const std::vector<uint8_t> scrambled = {0xE6 ^ 0x11, 0x80 ^ 0x96};
  EXPECT_EQ(LzhExpand(scrambled, 1, key, true), Bytes("A"));
  EXPECT_NE(LzhExpand(scrambled, 1, key, false), Bytes("A"));
}

}  // namespace
}  // namespace tavora::test
