#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavora::test {

// A fresh Windows environment in a temporary host folder for each test; the current folder is
// C:\ and the root is removed afterwards, unless the test failed: then it is kept and its path
// printed.
class TempRootTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Host(const std::string& winpath) const;
  void WriteFile(const std::string& winpath, const std::string& content) const;
  std::string ReadFile(const std::string& winpath) const;

 private:
  std::filesystem::path root_;
};

std::vector<uint8_t> Bytes(const std::string& text);
// Deterministic pseudo-random bytes.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed);

}  // namespace tavora::test
