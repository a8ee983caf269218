// -lh5- streams made by another encoder (jlha); tests/archive/foreign/README.md tells how.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "platform/Sha256.h"

namespace tavora::test {
namespace {

// One fixture: the compressed file, and the length and SHA-256 of the bytes it must decode to.
struct ForeignStream {
  const char* file;    // in tests/archive/foreign
  int32_t length;      // of the original
  const char* sha256;  // of the original
};

// As tests/archive/foreign/make-fixtures.sh prints them.
constexpr ForeignStream kStreams[] = {
    {"short.lh5", 63, "fe8d082bf0325113b69d74076ae9e46c6446088fb070dd6a5964ab3a28475f6d"},
    {"text.lh5", 6064, "254d4a8fda078fd9ce2192e950ed17585888eb01c5c6d440782a77a34c6d8601"},
    {"repeat.lh5", 65536, "b47fe9f0a5e660f9569575de8925966ed7be2917edbba54ebfc418936aa10a0a"},
    {"random-twice.lh5", 6000, "17e5fa61e2324eb541a3e21a0c683655ac016a1a5e49b6f7037112c9bd6201a0"},
    {"nibbles.lh5", 12000, "b1ccc879059c92d6bcb38bac37a68b75328ac4b0929afed5a3f6ac649bcd0674"},
};

class ForeignLzh5 : public ::testing::TestWithParam<ForeignStream> {};

TEST_P(ForeignLzh5, DecodesToTheOriginal) {
  const ForeignStream& s = GetParam();
  // The fixture is read from the source tree, so the test runs from any build folder.
  std::ifstream in(std::string(TAVORA_SOURCE_DIR) + "/tests/archive/foreign/" + s.file, std::ios::binary);
  // A missing fixture stops the test here instead of decoding an empty stream.
  ASSERT_TRUE(in) << s.file;
  const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The decode is asked for exactly the original length.
  const CodecRun run = RunCodec(coLZH5, true, stream, s.length);
  ASSERT_EQ(run.out.size(), static_cast<size_t>(s.length));
  // Besides the digest, the checksum the codec reports must equal the byte sum of its own output.
  EXPECT_EQ(static_cast<uint32_t>(run.checksum), ByteSum(run.out));
  Sha256 digest;
  digest.Update(run.out.data(), run.out.size());
  EXPECT_EQ(digest.HexDigest(), s.sha256);
}

// Test names are the file name without its extension and hyphens, since gtest parameter names
// allow only letters, digits and underscores: random-twice.lh5 becomes randomtwice.
INSTANTIATE_TEST_SUITE_P(Jlha, ForeignLzh5, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<ForeignStream>& param) {
                           std::string name = param.param.file;
                           name = name.substr(0, name.find('.'));
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace tavora::test
