// tavora codec with the lzh method: the tool is run as a user runs it, on host files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempRoot.h"
#include "support/ToolRunner.h"

namespace tavora::test {
namespace {

class LzhCodecCommandTest : public TempRootTest {
 protected:
  std::string HostFile(const std::string& name) const { return (Root() / name).string(); }
  void Put(const std::string& name, const std::vector<uint8_t>& data) const {
    std::ofstream(HostFile(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  std::vector<uint8_t> Get(const std::string& name) const {
    std::ifstream in(HostFile(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Exit code of tavora with the arguments.
  int Tavora(const std::string& arguments) const {
    // The root option comes first, so every path the tool resolves lands in this test's temporary
    // folder. Arguments are split on whitespace, so a path containing a space would become two
    // words.
    std::vector<std::string> words{"--root", Root().string()};
    std::istringstream split(arguments);  // the names here have no spaces
    for (std::string word; split >> word;) words.push_back(word);
    // Only the exit code comes back and the tool's output text is dropped, so a failure shows up
    // only as a mismatched code.
    return RunTool(words).exit_code;
  }
};

TEST_F(LzhCodecCommandTest, EncodesAndDecodesFiles) {
  std::vector<uint8_t> data;
  // 3000 lines cycle through 97 numbers, so the text repeats heavily. That gives 98,690 bytes,
  // which must pack to under 24,672.
  for (int k = 0; k < 3000; ++k) {
    const std::string line = "line " + std::to_string(k % 97) + " of the installation log\r\n";
    data.insert(data.end(), line.begin(), line.end());
  }
  Put("plain", data);
  ASSERT_EQ(Tavora("codec encode --method lzh " + HostFile("plain") + " " + HostFile("packed")), 0);
  EXPECT_LT(Get("packed").size(), data.size() / 4);
  // Decoding takes the expected output length on the command line. The next test shows the command
  // returns 2 when --size is left out.
  ASSERT_EQ(Tavora("codec decode --method lzh --size " + std::to_string(data.size()) + " " +
                   HostFile("packed") + " " + HostFile("unpacked")),
            0);
  EXPECT_EQ(Get("unpacked"), data);
}

TEST_F(LzhCodecCommandTest, DecodesTheKnownStreamAndNeedsASize) {
  // These two bytes decode with size 1 to the single byte "A". Encoding a one-byte file returns 1,
  // a different code from the missing-size case.
  Put("stream", {0xE6, 0x80});
  ASSERT_EQ(Tavora("codec decode --method lzh --size 1 " + HostFile("stream") + " " + HostFile("out")), 0);
  EXPECT_EQ(Get("out"), Bytes("A"));
  EXPECT_EQ(Tavora("codec decode --method lzh " + HostFile("stream") + " " + HostFile("out")), 2);
  // One byte does not pay: the encoder gives up and the job fails.
  Put("one", Bytes("A"));
  EXPECT_EQ(Tavora("codec encode --method lzh " + HostFile("one") + " " + HostFile("none")), 1);
}

TEST_F(LzhCodecCommandTest, KeyScramblesTheStream) {
  // One byte repeated compresses easily, so only the key decides whether the round trip succeeds.
  // Decoding needs the same key together with --scrambled.
  std::vector<uint8_t> data(5000, 'x');
  Put("plain", data);
  ASSERT_EQ(Tavora("codec encode --method lzh --key 0x1234 " + HostFile("plain") + " " + HostFile("packed")),
            0);
  ASSERT_EQ(Tavora("codec decode --method lzh --key 0x1234 --scrambled --size 5000 " + HostFile("packed") +
                   " " + HostFile("unpacked")),
            0);
  EXPECT_EQ(Get("unpacked"), data);
}

}  // namespace
}  // namespace tavora::test
