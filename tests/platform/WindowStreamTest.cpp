// A stretch of a stream read as a stream of its own, as pack reads an archive back out of the
// set stream it was written into.
#include <gtest/gtest.h>

#include "platform/Stream.h"
#include "platform/WindowStream.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

TEST(WindowStreamTest, ReadsTheStretchWhereverItIsReadFromAndHowever) {
  const std::vector<uint8_t> whole = RandomBytes(30000, 5);
  constexpr int64_t kStart = 1000, kSize = 20000;
  const std::vector<uint8_t> stretch(whole.begin() + kStart, whole.begin() + kStart + kSize);
  struct Read {
    int64_t at;  // -1: on from where the last read ended
    int32_t count;
  };
  // Small reads inside what was read ahead, across its end, back before it, large ones past it,
  // and at the window's end.
  const std::vector<Read> reads = {{0, 25},      {-1, 13},   {-1, 4000},  {-1, 200},  {100, 25},  {4090, 20},
                                   {3000, 5000}, {-1, 9000}, {19990, 25}, {19999, 1}, {20000, 5}, {5, 4096}};
  TMemoryStream base{std::vector<uint8_t>(whole)};
  TWindowStream window(base, kStart, kSize);
  EXPECT_EQ(window.Size(), kSize);
  int64_t at = 0;
  for (const Read& read : reads) {
    SCOPED_TRACE(std::to_string(read.at) + " " + std::to_string(read.count));
    if (read.at >= 0) {
      window.SetPosition(read.at);
      at = read.at;
    }
    // The base is used in between, as the writer of the set does.
    base.SetPosition(29000);
    std::vector<uint8_t> got(static_cast<size_t>(read.count));
    const int32_t n = window.Read(got.data(), read.count);
    const int64_t expected = std::min<int64_t>(read.count, kSize - at);
    ASSERT_EQ(n, expected);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, stretch.begin() + at));
    at += n;
    EXPECT_EQ(window.Position(), at);
  }
}

}  // namespace
}  // namespace tavora::test
