// One stream read across numbered segment files, apart from the set reader that uses it.
#include <gtest/gtest.h>

#include "SegFixtures.h"
#include "archive/ArchiveErrors.h"
#include "archive/SegCompress.h"
#include "archive/SegmentStream.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

namespace fs = std::filesystem;

// Each test reads segment files named disk.NNN from one folder. PopUp is turned off before any
// test opens the stream, and prompts records every question the stream asks.
class SegmentStreamTest : public TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    ForceDirectories("C:\\dist");
    stream.Dir = "c:\\dist";
    stream.BaseName = "disk";
    stream.PopUp = false;
  }

  // Reads size bytes in pieces of step bytes, with the last piece cut to what remains: size 10000
  // with step 2999 reads 2999, 2999, 2999 and 1003.
  std::string ReadAll(size_t size, int32_t step) {
    std::string out(size, '\0');
    for (size_t at = 0; at < size; at += static_cast<size_t>(step))
      stream.Read(out.data() + at,
                  static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(step), size - at)));
    return out;
  }

  RecordingPrompts prompts;
  TSegmentStream stream{prompts};
};

TEST_F(SegmentStreamTest, ReadsAcrossSegmentBoundariesWithTheEventsOfEachSegment) {
  const std::vector<uint8_t> data = RandomBytes(10000, 7);
  // 10000 bytes at 3000 per segment give four files, the last holding 1000.
  ASSERT_EQ(WriteSegments("C:\\dist", "disk", data, 3000), 4);
  std::vector<std::string> events;
  stream.OnBefore = [&](const std::string& name, uint16_t n) {
    events.push_back("before " + name + std::to_string(n));
  };
  stream.OnAfter = [&](const std::string& name, uint16_t n) {
    events.push_back("after " + name + std::to_string(n));
  };
  // The steps run from one byte to more than a whole segment, so a single read can span a
  // boundary.
  for (int32_t step : {1, 7, 2999, 8192}) {
    SCOPED_TRACE(step);
    events.clear();
    stream.Open();
    EXPECT_EQ(ReadAll(data.size(), step), std::string(data.begin(), data.end()));
    stream.Close();
    // Each event is the segment name followed by its number, so disk.001 and 1 make disk.0011. The
    // fourth segment gets a before event but no after event, even after Close.
    EXPECT_EQ(events, (std::vector<std::string>{"before disk.0011", "after disk.0011", "before disk.0022",
                                                "after disk.0022", "before disk.0033", "after disk.0033",
                                                "before disk.0044"}));
  }
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(SegmentStreamTest, MissingSegmentIsAskedForAndCancelEndsTheRead) {
  const std::vector<uint8_t> data = RandomBytes(5000, 3);
  WriteSegments("C:\\dist", "disk", data, 3000);
  // With 5000 bytes only two segments exist, so removing the second leaves the read without its
  // last 2000 bytes.
  fs::remove(Host("C:\\dist\\disk.002"));
  stream.Open();
  std::string out(5000, '\0');
  try {
    stream.Read(out.data(), 5000);
    FAIL() << "read past a missing segment";
  } catch (const ESegError& e) {
    EXPECT_EQ(std::string(e.what()), segmsg::kAborted);
  }
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].id, "seg.retry");
  EXPECT_NE(prompts.shown[0].text.find("disk.002"), std::string::npos);
  EXPECT_TRUE(stream.Aborted());
}

TEST_F(SegmentStreamTest, AbortFromAnEventStopsBeforeTheNextSegment) {
  const std::vector<uint8_t> data = RandomBytes(5000, 5);
  WriteSegments("C:\\dist", "disk", data, 3000);
  int opened = 0;
  stream.OnBefore = [&](const std::string&, uint16_t) { ++opened; };
  stream.OnAfter = [&](const std::string&, uint16_t) { stream.Abort(); };
  stream.Open();
  std::string out(5000, '\0');
  EXPECT_THROW(stream.Read(out.data(), 5000), ESegError);
  // Only the first segment was opened: the abort set by its after event stops the stream before
  // the second segment's before event.
  EXPECT_EQ(opened, 1);
  // The abort is cleared and the handler removed before the stream is opened again. The full read
  // then returns every byte.
  stream.ClearAbort();
  stream.OnAfter = nullptr;
  stream.Open();
  stream.Read(out.data(), 5000);
  EXPECT_EQ(out, std::string(data.begin(), data.end()));
}

}  // namespace
}  // namespace tavora::test
