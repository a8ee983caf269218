// tavora codec, run as a user runs it, on host files and the standard streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "archive/CodecTestSupport.h"
#include "support/TempRoot.h"
#include "support/ToolRunner.h"

namespace tavora::test {
namespace {

namespace fs = std::filesystem;

// One use of the command: the file `in` holds `in`; the runs go in order in the folder of `in`,
// and every run but the last must succeed. A run whose input is "-" reads the standard output of
// the run before (the first reads `in`). The result is the file `out`, or the last run's standard
// output when it writes to "-".
struct CodecCase {
  std::string name;
  std::vector<uint8_t> in;
  std::vector<std::string> runs;
  int exit_code;                            // of the last run
  std::string message;                      // in the last run's output, when not empty
  std::optional<std::vector<uint8_t>> out;  // nullopt: the failed run left no file `out`
  size_t coded_below = 0;                   // when not 0: the size of the file `coded` is below it
  friend void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }
};

// An encode and a --verbose decode of `data` with method, which prints the byte sum.
CodecCase RoundTrip(const std::string& method, const std::vector<uint8_t>& data, size_t coded_below) {
  return {
      method + "RoundTrip",
      data,
      {"codec encode --method " + method + " in coded",
       "codec decode --method " + method + " --size " + std::to_string(data.size()) + " --verbose coded out"},
      0,
      "checksum " + std::to_string(ByteSum(data)),
      data,
      coded_below};
}

// 5000 bytes of `byte` encoded with the key 0x1234 and decoded with it; encode_io and decode_io:
// the files of each run (and the decode's size).
CodecCase ScrambledRoundTrip(const std::string& method, char byte, const std::string& encode_io,
                             const std::string& decode_io) {
  const std::vector<uint8_t> data(5000, static_cast<uint8_t>(byte));
  return {method + "ScrambledRoundTrip",
          data,
          {"codec encode --method " + method + " --key 0x1234 " + encode_io,
           "codec decode --method " + method + " --key 0x1234 --scrambled " + decode_io},
          0,
          "",
          data};
}

std::vector<CodecCase> Cases() {
  std::vector<uint8_t> text;
  for (int i = 0; i < 3000; ++i)
    for (char c : std::string("tavora codec round trip ")) text.push_back(static_cast<uint8_t>(c + i % 3));
  std::vector<uint8_t> log;
  for (int k = 0; k < 3000; ++k) {
    const std::string line = "line " + std::to_string(k % 97) + " of the installation log\r\n";
    log.insert(log.end(), line.begin(), line.end());
  }
  // A block whose literal table is the single value 511, outside the alphabet.
  const std::vector<uint8_t> damaged{0x00, 0x01, 0x00, 0x00, 0x1F, 0xF0, 0x00};
  const std::vector<uint8_t> lzh_a{0xE6, 0x80};  // "A" in the lzh method
  return {
      RoundTrip("lh5", text, text.size() + 1),
      RoundTrip("rle", text, text.size() + 1),
      RoundTrip("none", text, text.size() + 1),
      RoundTrip("lzh", log, log.size() / 4),
      ScrambledRoundTrip("rle", 'k', "- -", "- -"),  // standard input to standard output
      ScrambledRoundTrip("lzh", 'x', "in coded", "--size 5000 coded out"),
      {"LzhKnownStream", lzh_a, {"codec decode --method lzh --size 1 in out"}, 0, "", Bytes("A")},
      {"Lh5SourceThatDoesNotPay",
       RandomBytes(5000, 3),
       {"codec encode --method lh5 in out"},
       1,
       "Could not compress data, will store instead",
       std::nullopt},
      {"LzhSourceThatDoesNotPay", Bytes("A"), {"codec encode --method lzh in out"}, 1, "", std::nullopt},
      {"Lh5BadTable",
       damaged,
       {"codec decode --method lh5 --size 10 in out"},
       1,
       "Bad decode table in archive!",
       std::nullopt},
      {"Lh5NeedsASize", damaged, {"codec decode --method lh5 in out"}, 2, "", std::nullopt},
      {"LzhNeedsASize", lzh_a, {"codec decode --method lzh in out"}, 2, "", std::nullopt},
      {"KeyThatIsNoNumber", lzh_a, {"codec decode --method rle --key nonsense in out"}, 2, "", std::nullopt},
      {"MissingInput", lzh_a, {"codec decode --method rle missing out"}, 1, "", std::nullopt},
  };
}

class CodecCommand : public TempRootTest, public ::testing::WithParamInterface<CodecCase> {
 protected:
  fs::path Folder() const { return Root() / "files"; }
  std::vector<uint8_t> Read(const std::string& name) const {
    std::ifstream in(Folder() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_P(CodecCommand, Runs) {
  const CodecCase& c = GetParam();
  fs::create_directories(Folder());
  std::ofstream(Folder() / "in", std::ios::binary)
      .write(reinterpret_cast<const char*>(c.in.data()), static_cast<std::streamsize>(c.in.size()));
  std::string piped(c.in.begin(), c.in.end());
  ToolResult last;
  std::vector<std::string> words;
  for (size_t i = 0; i < c.runs.size(); ++i) {
    words.assign({"--root", Root().string()});
    std::istringstream split(c.runs[i]);  // the names here have no spaces
    for (std::string word; split >> word;) words.push_back(word);
    const bool reads_stdin = words[words.size() - 2] == "-";
    last = RunTool(words, RunOptions{reads_stdin ? piped : std::string(), Folder(), 0});
    if (i + 1 < c.runs.size()) {
      ASSERT_EQ(last.exit_code, 0) << c.runs[i] << "\n" << last.out << last.err;
    }
    piped = last.out;
  }
  EXPECT_EQ(last.exit_code, c.exit_code) << last.out << last.err;
  if (!c.message.empty()) {
    EXPECT_NE((last.out + last.err).find(c.message), std::string::npos) << last.out << last.err;
  }
  if (!c.out) {
    EXPECT_FALSE(fs::exists(Folder() / "out"));
  } else if (words.back() == "-") {
    EXPECT_EQ(last.out, std::string(c.out->begin(), c.out->end()));
  } else {
    EXPECT_EQ(Read("out"), *c.out);
  }
  if (c.coded_below) {
    EXPECT_LT(Read("coded").size(), c.coded_below);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CodecCommand, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CodecCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tavora::test
