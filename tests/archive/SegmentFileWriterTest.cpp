// The set stream written into segment files, read back and written over as pack does when it
// fills in an archive's sizes, checked through the reader the setup uses.
#include <gtest/gtest.h>

#include "SegFixtures.h"
#include "archive/SegmentFileWriter.h"
#include "archive/SegmentStream.h"
#include "platform/PlatformError.h"
#include "platform/Sha256.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

class SegmentFileWriterTest : public TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    ForceDirectories("C:\\dist");
  }

  // The whole set stream as the setup's reader sees it.
  std::vector<uint8_t> ReadSet(size_t size) {
    RecordingPrompts prompts;
    TSegmentStream stream{prompts};
    stream.Dir = "c:\\dist";
    stream.BaseName = "disk";
    stream.PopUp = false;
    stream.Open();
    std::vector<uint8_t> out(size);
    stream.Read(out.data(), static_cast<int32_t>(size));
    stream.Close();
    return out;
  }
};

TEST_F(SegmentFileWriterTest, BytesWrittenOverReadBackAndEndUpInTheSegmentsAndTheirDigests) {
  constexpr int32_t kSegmentSize = 3008;  // 3,000 bytes of the set each
  struct Patch {
    const char* what;
    int64_t at;
    size_t size;
  };
  const std::vector<Patch> patches = {
      {"the start of the first segment", 0, 4},
      {"across the end of the first segment", 2990, 30},
      {"up to the end", 9990, 10},
      {"in the segment being written", 9000, 100},
  };
  std::vector<uint8_t> expected = RandomBytes(10000, 11);
  SegmentFileWriter writer("c:\\dist", "disk", kSegmentSize);
  for (size_t at = 0; at < expected.size(); at += 777)
    writer.WriteBuffer(expected.data() + at,
                       static_cast<int32_t>(std::min<size_t>(777, expected.size() - at)));
  uint8_t fill = 0xA0;
  for (const Patch& patch : patches) {
    SCOPED_TRACE(patch.what);
    const std::vector<uint8_t> bytes(patch.size, fill++);
    writer.SetPosition(patch.at);
    writer.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), expected.begin() + patch.at);
    EXPECT_EQ(writer.Position(), patch.at + static_cast<int64_t>(patch.size));
    std::vector<uint8_t> back(patch.size + 8);
    writer.SetPosition(patch.at - (patch.at >= 4 ? 4 : 0));
    const int32_t got = writer.Read(back.data(), static_cast<int32_t>(back.size()));
    const auto from = expected.begin() + (patch.at >= 4 ? patch.at - 4 : 0);
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + got), std::vector<uint8_t>(from, from + got));
  }
  EXPECT_THROW(writer.SetPosition(10001), PlatformError);
  // Appending goes on at the end, wherever the last bytes were written.
  writer.Seek(0, SeekOrigin::End);
  const std::vector<uint8_t> tail = RandomBytes(2500, 12);
  writer.WriteBuffer(tail.data(), static_cast<int32_t>(tail.size()));
  expected.insert(expected.end(), tail.begin(), tail.end());

  const std::vector<std::string> paths = writer.Finish();
  ASSERT_EQ(paths.size(), 5u);
  EXPECT_EQ(ReadSet(expected.size()), expected);
  ASSERT_EQ(writer.SegmentDigests().size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i)
    EXPECT_EQ(writer.SegmentDigests()[i], Sha256::OfFile(paths[i])) << i;
}

}  // namespace
}  // namespace tavora::test
