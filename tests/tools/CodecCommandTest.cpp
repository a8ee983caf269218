#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "support/TempRoot.h"
#include "support/ToolRunner.h"

namespace tavora::test {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int exit_code;
  std::string output;  // standard output and standard error
};

class CodecCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tavora-codec-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (HasFailure()) {
      std::printf("[ KEPT     ] the folder of this failed test: %s\n", dir_.string().c_str());
      return;
    }
    fs::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::vector<uint8_t>& data) const {
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  std::vector<uint8_t> Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Runs tavora in the test's folder with the words of args (names here have no spaces).
  ToolResult Run(const std::string& args, const std::string& input = {}) const {
    std::vector<std::string> words{"--root", (dir_ / "root").string()};
    std::istringstream split(args);
    for (std::string word; split >> word;) words.push_back(word);
    return RunTool(words, RunOptions{input, dir_, 0});
  }
  ToolRun Tool(const std::string& args) const {
    ToolResult r = Run(args);
    return {r.exit_code, r.out + r.err};
  }

  fs::path dir_;
};

TEST_F(CodecCommand, EncodesAndDecodesEveryMethod) {
  std::vector<uint8_t> data;
  for (int i = 0; i < 3000; ++i)
    for (char c : std::string("tavora codec round trip ")) data.push_back(static_cast<uint8_t>(c + i % 3));
  Write("plain", data);
  for (std::string method : {"lh5", "rle", "none"}) {
    auto enc = Tool("codec encode --method " + method + " plain coded");
    ASSERT_EQ(enc.exit_code, 0) << method << enc.output;
    auto dec = Tool("codec decode --method " + method + " --size " + std::to_string(data.size()) +
                    " --verbose coded back");
    ASSERT_EQ(dec.exit_code, 0) << method << dec.output;
    EXPECT_EQ(Read("back"), data) << method;
    uint32_t sum = 0;
    for (uint8_t b : data) sum += b;
    EXPECT_NE(dec.output.find("checksum " + std::to_string(sum)), std::string::npos) << dec.output;
  }
  EXPECT_LT(Read("coded").size(), data.size() + 1);
}

TEST_F(CodecCommand, StandardStreamsAndKey) {
  Write("plain", std::vector<uint8_t>(5000, 'k'));
  ToolResult coded = Run("codec encode --method rle --key 0x1234 - -", std::string(5000, 'k'));
  ASSERT_EQ(coded.exit_code, 0) << coded.err;
  ToolResult back = Run("codec decode --method rle --key 0x1234 --scrambled - -", coded.out);
  EXPECT_EQ(back.exit_code, 0) << back.err;
  EXPECT_EQ(back.out, std::string(5000, 'k'));
  EXPECT_EQ(Tool("codec decode --method rle --key nonsense coded back").exit_code, 2);
}

TEST_F(CodecCommand, FailuresEndWithTheCodecMessageAndExit1) {
  Write("random", RandomBytes(5000, 3));
  auto enc = Tool("codec encode --method lh5 random coded");
  EXPECT_EQ(enc.exit_code, 1);
  EXPECT_NE(enc.output.find("Could not compress data, will store instead"), std::string::npos) << enc.output;

  // A block whose literal table is the single value 511, outside the alphabet.
  Write("damaged", {0x00, 0x01, 0x00, 0x00, 0x1F, 0xF0, 0x00});
  auto dec = Tool("codec decode --method lh5 --size 10 damaged out");
  EXPECT_EQ(dec.exit_code, 1);
  EXPECT_NE(dec.output.find("Bad decode table in archive!"), std::string::npos) << dec.output;

  EXPECT_EQ(Tool("codec decode --method lh5 damaged out").exit_code, 2);  // lh5 needs --size
  // A failed run leaves no output behind, not even an empty file.
  EXPECT_FALSE(fs::exists(Path("coded")));
  EXPECT_FALSE(fs::exists(Path("out")));
  EXPECT_EQ(Tool("codec decode --method rle missing out").exit_code, 1);
  EXPECT_FALSE(fs::exists(Path("out")));
}

}  // namespace
}  // namespace tavora::test
