#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "CodecTestSupport.h"
#include "archive/Lzh5Encoder.h"
#include "archive/Lzh5Huffman.h"
#include "support/LhaArchive.h"
#include "support/SampleData.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

// Text with the statistics of prose: words from a small vocabulary, repeated phrases.
std::vector<uint8_t> ProseBytes(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"the ",    "setup ",  "archive ", "of ",      "files ", "and ",
                                       "volume ", "to ",     "install ", "a ",       "disk ",  "is ",
                                       "copied ", "folder ", "Windows ", "program ", "\n",     "key, "};
  auto noise = RandomBytes(size, seed);
  std::vector<uint8_t> out;
  for (size_t i = 0; out.size() < size; ++i) {
    const char* w = kWords[noise[i % noise.size()] % std::size(kWords)];
    out.insert(out.end(), w, w + std::char_traits<char>::length(w));
  }
  out.resize(size);
  return out;
}

// Machine-code-like bytes: random stretches with reused fragments and zero padding.
std::vector<uint8_t> BinaryBytes(size_t size, uint32_t seed) {
  auto noise = RandomBytes(size + 64, seed);
  std::vector<uint8_t> out;
  for (size_t i = 0; out.size() < size; i += 16) {
    uint8_t kind = noise[i % size] % 4;
    if (kind == 0 && out.size() > 300) {
      size_t from = out.size() - 1 - noise[(i + 1) % size] % 290;
      for (int k = 0; k < 12; ++k) out.push_back(out[from + static_cast<size_t>(k)]);
    } else if (kind == 1) {
      out.insert(out.end(), 10, 0);
    } else {
      out.insert(out.end(), noise.begin() + static_cast<long>(i % size),
                 noise.begin() + static_cast<long>(i % size) + 9);
    }
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& data) {
  return EncodeUnlimited(CompressLZH5, data);
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& stream, size_t size) {
  return RunCodec(coLZH5, true, stream, static_cast<int32_t>(size)).out;
}

TEST(Lzh5Encoder, EmptySourceGivesEmptyStream) {
  auto run = RunCodec(coLZH5, false, {});
  EXPECT_TRUE(run.out.empty());
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.checksum, 0);
}

TEST(Lzh5Encoder, OneByteStreamDoesNotPay) {
  EXPECT_EQ(Encode({0x41}), (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x00, 0x04, 0x10, 0x00}));
  EXPECT_THROW(RunCodec(coLZH5, false, {0x41}), EUnableToCompress);
}

TEST(Lzh5Encoder, RoundTripsThroughProcessStream) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  };
  const std::vector<Case> cases = {
      {"prose", ProseBytes(100000, 1)},
      {"binary", BinaryBytes(100000, 2)},
      {"run of one byte", std::vector<uint8_t>(70000, 0x41)},
      {"one window", ProseBytes(8192, 3)},
      {"window and one", ProseBytes(8193, 4)},
      {"several blocks", ProseBytes(400000, 5)},
  };
  for (const auto& c : cases) {
    auto coded = RunCodec(coLZH5, false, c.data);
    EXPECT_EQ(coded.result, static_cast<int32_t>(coded.out.size())) << c.name;
    EXPECT_EQ(static_cast<uint32_t>(coded.checksum), ByteSum(c.data)) << c.name;
    auto back = RunCodec(coLZH5, true, coded.out, static_cast<int32_t>(c.data.size()));
    EXPECT_EQ(back.out, c.data) << c.name;
  }
}

TEST(Lzh5Encoder, LongRunIsOneLiteralAndMatchesOf256) {
  // 1 + 4 * 256 bytes: the literal, then four matches of 256 at position 0, so each token costs
  // a bit or two and the whole stream is its block header and a few bytes.
  std::vector<uint8_t> data(1 + 4 * 256, 'x');
  auto stream = Encode(data);
  EXPECT_LT(stream.size(), 20u);
  EXPECT_EQ(Decode(stream, data.size()), data);
}

TEST(Lzh5Encoder, IncompressibleDataRaisesAndRoundTripsUnlimited) {
  auto data = RandomBytes(30000, 77);
  EXPECT_THROW(RunCodec(coLZH5, false, data), EUnableToCompress);
  EXPECT_EQ(Decode(Encode(data), data.size()), data);
}

TEST(Lzh5Encoder, SameSourceGivesTheSameStream) {
  // Every table of a run starts from the same state, whatever ran before in the process.
  for (const auto& data : {ProseBytes(300000, 21), BinaryBytes(200000, 22), ProseBytes(3000, 24)}) {
    const auto first = Encode(data);
    Encode(RandomBytes(50000, 23));
    EXPECT_EQ(Encode(data), first);
  }
}

TEST(Lzh5Encoder, SourcesAroundOneBlockRoundTrip) {
  // A source that fits in one block is parsed several times and the cheapest parse is sent; near
  // the block's limit one parse fits and another does not, and then the source goes out in more
  // blocks. Incompressible bytes fill a block with literals at about 14,540 bytes, prose and
  // binaries at several times that.
  std::vector<std::vector<uint8_t>> sources;
  for (size_t size = 14520; size <= 14570; size += 3) sources.push_back(RandomBytes(size, 31));
  for (size_t size = 30000; size <= 90000; size += 7500) {
    sources.push_back(ProseBytes(size, 32));
    sources.push_back(BinaryBytes(size, 33));
  }
  for (const auto& data : sources) {
    EXPECT_EQ(Decode(Encode(data), data.size()), data) << data.size() << " bytes";
  }
}

// Long runs of one text: the newest position keeps taking the place of the one before it in the
// match finder's tree, carrying that node's links along. A carried link to a node long gone, read
// back as a 16-bit distance that has wrapped around, once sent the walk into a loop or matched a
// position with itself. Each case runs in a child process with an alarm, so an encoder that never
// finishes fails the test instead of hanging it.
TEST(Lzh5EncoderDeathTest, LongRunsEndingAfterTheLinksWrapRoundTrip) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  };
  auto run_then = [](size_t run, char byte, const std::string& tail) {
    const std::string text = std::string(run, byte) + tail;
    return std::vector<uint8_t>(text.begin(), text.end());
  };
  const std::vector<Case> cases = {
      // The run ends 32768 + 255 positions after its first "no node" mark was written.
      {"run of 33023 then another byte", run_then(33023, 'A', "B" + std::string(300, 'A'))},
      {"run of 40000 then a pattern", run_then(40000, 'A',
                                               [] {
                                                 std::string t;
                                                 for (int i = 0; i < 300; ++i) t += "BA";
                                                 return t;
                                               }())},
      {"zero run of 70000 inside code",
       [] {
         auto data = SampleBinary(20000, 9);
         data.resize(data.size() + 70000, 0);
         auto more = SampleBinary(40000, 10);
         data.insert(data.end(), more.begin(), more.end());
         return data;
       }()},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          ::alarm(20);
          std::_Exit(Decode(Encode(c.data), c.data.size()) == c.data ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
  }
}

TEST(Lzh5Huffman, LimitsDepthTo16TakingFromTheRarestFirst) {
  // Fibonacci counts over 20 symbols make a tree 19 levels deep. The limit leaves depths 1 to 13
  // once each, one leaf at 15 and six at 16; the rarest symbols, taken first, get the longest.
  uint32_t freq[40] = {};
  uint32_t a = 1, b = 1;
  for (int i = 0; i < 20; ++i) {
    freq[i] = a;
    uint32_t next = a + b;
    a = b;
    b = next;
  }
  uint8_t lengths[20];
  uint16_t codes[20];
  THuffmanBuilder builder;
  uint32_t root = builder.Build(20, freq, lengths, codes);
  EXPECT_GE(root, 20u);
  const uint8_t expected[20] = {16, 16, 16, 16, 16, 16, 15, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_TRUE(std::equal(lengths, lengths + 20, expected));
  // Canonical codes: within a length, increasing in symbol order, continuing the shorter ones.
  EXPECT_EQ(codes[19], 0);
  EXPECT_EQ(codes[18], 0b10);
  EXPECT_EQ(codes[6], 0b111111111111100);  // no length 14: the code doubles once more
  EXPECT_EQ(codes[0], 0xFFFA);
  EXPECT_EQ(codes[5], 0xFFFF);
}

TEST(Lzh5Huffman, OldestFirstGivesTheSameCostWithLengthsCloserTogether) {
  // Counts of a small text's block, many of them equal. Both tie orders give an optimal code; taking
  // symbols and older nodes first leaves the lengths at 3 to 6 with most at 5, where the heap's own
  // order spreads them wider (and the table that sends them costs more).
  const std::pair<uint32_t, uint32_t> counts[] = {
      {10, 2},  {32, 6},  {36, 1},  {46, 3},  {47, 2},  {97, 1},  {98, 1},  {99, 2},  {100, 1},
      {101, 2}, {102, 1}, {105, 3}, {108, 1}, {110, 3}, {111, 1}, {112, 2}, {114, 1}, {115, 2},
      {116, 4}, {117, 1}, {119, 1}, {123, 2}, {125, 2}, {256, 1}, {257, 1}, {263, 1}};
  uint32_t freq[2 * 510] = {};
  for (auto [symbol, count] : counts) freq[symbol] = count;
  THuffmanBuilder builder;
  auto build = [&](bool oldest_first) {
    std::array<uint8_t, 510> lengths{};
    uint16_t codes[510];
    builder.Build(510, freq, lengths.data(), codes, oldest_first);
    return lengths;
  };
  auto cost = [&](const std::array<uint8_t, 510>& lengths) {
    uint32_t bits = 0;
    for (auto [symbol, count] : counts) bits += count * lengths[symbol];
    return bits;
  };
  auto spread = [](const std::array<uint8_t, 510>& lengths) {
    std::array<uint32_t, 17> per_length{};
    for (uint8_t l : lengths) ++per_length[l];
    return per_length;
  };
  const auto plain = build(false);
  const auto oldest = build(true);
  EXPECT_EQ(cost(oldest), cost(plain));
  const auto per_length = spread(oldest);
  EXPECT_EQ(per_length[3], 1u);
  EXPECT_EQ(per_length[4], 4u);
  EXPECT_EQ(per_length[5], 19u);
  EXPECT_EQ(per_length[6], 2u);
  EXPECT_GT(spread(plain)[6], per_length[6]);
}

TEST(Lzh5Huffman, FewerThanTwoSymbolsGiveASingleValue) {
  uint32_t freq[20] = {};
  uint8_t lengths[10];
  uint16_t codes[10];
  THuffmanBuilder builder;
  EXPECT_EQ(builder.Build(10, freq, lengths, codes), 0u);
  freq[7] = 5;
  EXPECT_EQ(builder.Build(10, freq, lengths, codes), 7u);
  EXPECT_EQ(std::count(lengths, lengths + 10, 0), 10);
}

// Our streams read by other LHA implementations: lhasa, libarchive's bsdtar and 7-Zip.
class Lzh5Peers : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("tavora-lh5-peers-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static bool Have(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
  }

  // Runs the command and returns its standard output.
  static std::vector<uint8_t> Capture(const std::string& command) {
    std::vector<uint8_t> out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
    ::pclose(p);
    return out;
  }

  std::filesystem::path dir_;
};

TEST_F(Lzh5Peers, ExtractExactlyTheOriginalBytes) {
  struct Case {
    std::string name;
    std::vector<uint8_t> data;
    // libarchive 3.6 rejects a valid stream whose literal code has a single symbol.
    bool single_literal = false;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"one-byte", {0x41}, true},
      {"three-same", {'A', 'A', 'A'}, true},
      {"prose", ProseBytes(60000, 11)},
      {"binary", BinaryBytes(60000, 12)},
      {"runs", std::vector<uint8_t>(50000, 0)},
      {"window-less-one", ProseBytes(8191, 13)},
      {"window", BinaryBytes(8192, 14)},
      {"window-and-one", ProseBytes(8193, 15)},
      {"several-blocks", ProseBytes(300000, 16)},
      // Noise: buffers of like statistics are sent as blocks of up to four buffers, more than
      // 50,000 codes each.
      {"noise-joined-blocks", RandomBytes(400000, 17)},
  };
  cases[5].data.back() = 1;  // two symbols, so libarchive reads the run too
  const bool have_lhasa = Have("lhasa"), have_bsdtar = Have("bsdtar"), have_7zz = Have("7zz");
  if (!have_lhasa && !have_bsdtar && !have_7zz) GTEST_SKIP() << "no LHA reader installed";
  for (const auto& c : cases) {
    auto archive = LhaArchive(c.name + ".bin", Encode(c.data), c.data);
    auto path = (dir_ / (c.name + ".lzh")).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    if (have_lhasa) {
      EXPECT_EQ(Capture("lhasa -pq '" + path + "' 2>/dev/null"), c.data) << "lhasa " << c.name;
    }
    if (have_bsdtar && !c.single_literal) {
      EXPECT_EQ(Capture("bsdtar -xOf '" + path + "' 2>/dev/null"), c.data) << "bsdtar " << c.name;
    }
    if (have_7zz) {
      EXPECT_EQ(Capture("7zz e -so '" + path + "' 2>/dev/null"), c.data) << "7zz " << c.name;
    }
  }
}

// Megabytes shaped like a distribution's files, each long enough to hold many runs and repeats
// of every length the match finder meets: our decoder and lhasa give back every byte.
TEST_F(Lzh5Peers, MegabytesOfTextAndBinariesComeBack) {
  struct Case {
    std::string name;
    std::vector<uint8_t> data;
  };
  const std::vector<Case> cases = {
      {"text", SampleText((4 << 20) + 4321, 1)},
      {"binary", SampleBinary(4 << 20, 2)},
  };
  const bool have_lhasa = Have("lhasa");
  for (const auto& c : cases) {
    const auto stream = Encode(c.data);
    EXPECT_LT(stream.size(), c.data.size() / 2) << c.name;
    EXPECT_TRUE(Decode(stream, c.data.size()) == c.data) << c.name;
    if (!have_lhasa) continue;
    const auto archive = LhaArchive(c.name + ".bin", stream, c.data);
    const auto path = (dir_ / (c.name + ".lzh")).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    EXPECT_TRUE(Capture("lhasa -pq '" + path + "' 2>/dev/null") == c.data) << "lhasa " << c.name;
  }
}

}  // namespace
}  // namespace tavora::test
