/*
 * Implements the per-test root. SetUp makes a unique temporary host folder and points the Windows
 * environment at it. Host, WriteFile and ReadFile reach files inside it through that environment.
 * TearDown removes the folder unless the test failed. RandomBytes repeats the xorshift steps used
 * for the sample data and keeps the low byte of each step.
 */
#include "support/TempRoot.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/Environment.h"
#include "platform/Stream.h"

namespace fs = std::filesystem;

namespace tavora::test {

void TempRootTest::SetUp() {
  std::string tmpl = (fs::temp_directory_path() / "tavora-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so afterwards tmpl holds the created folder's name. If
  // creation fails, the assertion ends SetUp.
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  root_ = tmpl;
  Environment::Use(root_).SetCurrentDir("C:\\");
}

void TempRootTest::TearDown() {
  // A failed test keeps its root for a look at what it left.
  if (HasFailure()) {
    std::printf("[ KEPT     ] the root of this failed test: %s\n", root_.string().c_str());
    return;
  }
  std::error_code ec;
  // Read-only files and folders would stop the removal.
  for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  // Errors go into ec instead of throwing, so a root that cannot be fully removed does not make a
  // passing test error out.
  fs::remove_all(root_, ec);
}

fs::path TempRootTest::Host(const std::string& winpath) const {
  return Environment::Current().HostPath(winpath);
}

void TempRootTest::WriteFile(const std::string& winpath, const std::string& content) const {
  // Writes through the engine's own stream, so the Windows path is resolved the same way the
  // product resolves it.
  TFileStream out(winpath, fmCreate);
  out.WriteBuffer(content.data(), static_cast<int32_t>(content.size()));
}

std::string TempRootTest::ReadFile(const std::string& winpath) const {
  std::ifstream in(Host(winpath), std::ios::binary);
  // A file that cannot be opened gives an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  // Seed 0 would produce all zeros, so it runs as 1.
  uint32_t x = seed ? seed : 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return out;
}

}  // namespace tavora::test
