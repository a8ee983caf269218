#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "archive/Rle.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

std::vector<uint8_t> Repeat(uint8_t b, size_t n) {
  return std::vector<uint8_t>(n, b);
}

struct RleVector {
  std::vector<uint8_t> plain;
  std::vector<uint8_t> coded;
};

TEST(Rle, EncodesTheReferenceStreams) {
  const std::vector<RleVector> vectors = {
      {Repeat(0x41, 5), {0x41, 148, 5}},
      {Repeat(0x41, 2), {0x41, 0x41}},
      {Repeat(0x41, 3), {0x41, 148, 3}},
      {Repeat(0x41, 300), {0x41, 148, 255, 0x41, 148, 45}},
      {{148}, {148, 0}},
      {{148, 148, 148}, {148, 0, 148, 0, 148, 0}},
      // The first byte is a literal even when it equals the starting previous byte 0.
      {{0, 0}, {0, 0}},
      {{0, 0, 0}, {0, 148, 3}},
      {{1, 2, 2, 2, 2, 3, 148, 3, 3}, {1, 2, 148, 4, 3, 148, 0, 3, 3}},
  };
  for (const auto& v : vectors) {
    // Encoding writes through the allowance, so the vectors that grow are encoded unlimited.
    EXPECT_EQ(EncodeUnlimited(CompressRLE, v.plain), v.coded);
    auto back = RunCodec(coRLE, true, v.coded);
    EXPECT_EQ(back.out, v.plain);
    EXPECT_EQ(static_cast<uint32_t>(back.checksum), ByteSum(v.plain));
  }
}

TEST(Rle, DecodesTheEdgeStreams) {
  // A leading run token repeats the starting byte 0; a lone 148 at the end is itself; 148 1 is nothing.
  EXPECT_EQ(RunCodec(coRLE, true, {148, 4}).out, Repeat(0, 3));
  EXPECT_EQ(RunCodec(coRLE, true, {0x41, 148}).out, (std::vector<uint8_t>{0x41, 148}));
  EXPECT_EQ(RunCodec(coRLE, true, {148, 1}).out, std::vector<uint8_t>{});
  // After an escaped 148 the repeat byte is 148.
  EXPECT_EQ(RunCodec(coRLE, true, {148, 0, 148, 3}).out, Repeat(148, 3));
}

TEST(Rle, CompressingReturnsTheCodedSizeAndRoundTrips) {
  auto data = RandomBytes(50000, 21);
  for (size_t i = 0; i < data.size(); i += 97) std::fill_n(data.begin() + i, 40, data[i]);
  auto coded = RunCodec(coRLE, false, data);
  EXPECT_EQ(coded.result, static_cast<int32_t>(coded.out.size()));
  EXPECT_LT(coded.out.size(), data.size());
  EXPECT_EQ(static_cast<uint32_t>(coded.checksum), ByteSum(data));
  EXPECT_EQ(RunCodec(coRLE, true, coded.out).out, data);
}

}  // namespace
}  // namespace tavora::test
