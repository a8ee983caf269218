#include <gtest/gtest.h>

#include <algorithm>

#include "platform/SpillStream.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

// Written in pieces that straddle the memory bound, read back in other pieces, emptied and
// written again: the bytes must come back as written, wherever they were kept.
TEST(SpillStreamTest, BytesComeBackAcrossTheMemoryBound) {
  const std::vector<uint8_t> data = test::RandomBytes(300000, 11);
  for (const size_t bound : {size_t{0}, size_t{1000}, size_t{65536}, size_t{1} << 20}) {
    SCOPED_TRACE(bound);
    TSpillStream s(bound);
    for (int round = 0; round < 2; ++round) {
      size_t at = 0;
      for (size_t piece = 1; at < data.size(); piece = piece * 3 + 7) {
        const size_t n = std::min(piece, data.size() - at);
        s.WriteBuffer(data.data() + at, static_cast<int32_t>(n));
        at += n;
      }
      EXPECT_EQ(s.Size(), static_cast<int64_t>(data.size()));
      s.SetPosition(0);
      std::vector<uint8_t> back(data.size() + 10);
      size_t got = 0;
      for (size_t piece = 5000; got < data.size(); piece += 777) {
        const int32_t n = s.Read(back.data() + got, static_cast<int32_t>(piece));
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
      }
      EXPECT_EQ(s.Read(back.data(), 10), 0);  // at the end
      back.resize(got);
      EXPECT_EQ(back, data);
      s.SetSize(0);
      EXPECT_EQ(s.Size(), 0);
    }
  }
}

}  // namespace
}  // namespace tavora
