// The digests for disk.sha256, taken on several threads: each in its source's place, and a
// failure reported as hashing one file after another would report it.
#include <gtest/gtest.h>

#include "archive/MediumChecksums.h"
#include "platform/Sha256.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

class MediumChecksumsTest : public TempRootTest {};

TEST_F(MediumChecksumsTest, DigestsKeepTheirSourcesOrderOnAnyNumberOfThreads) {
  // sha256sum's digests of "" and "abc".
  const std::string empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  WriteFile("C:\\empty", "");
  WriteFile("C:\\abc", "abc");
  WriteFile("C:\\large", std::string(100000, 'x'));
  Sha256 sha;
  const std::string x(100000, 'x');
  sha.Update(x.data(), x.size());
  const std::string large = sha.HexDigest();
  const std::vector<ChecksumSource> sources = {{"a", "C:\\abc", {}},
                                               {"given", "C:\\not there", "0123"},
                                               {"large", "C:\\large", {}},
                                               {"e", "C:\\empty", {}},
                                               {"a again", "C:\\abc", {}}};
  for (unsigned jobs : {1u, 2u, 3u, 8u}) {
    SCOPED_TRACE(jobs);
    EXPECT_EQ(SourceDigests(sources, jobs), (std::vector<std::string>{abc, "0123", large, empty, abc}));

    std::vector<ChecksumSource> missing = sources;
    missing[2].path = "C:\\first missing";
    missing[4].path = "C:\\second missing";
    try {
      SourceDigests(missing, jobs);
      ADD_FAILURE() << "a missing file was hashed";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("first missing"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace tavora::test
