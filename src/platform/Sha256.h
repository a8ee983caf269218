#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tavora {

// SHA-256 (Nettle), for checksums stronger than the archive format's byte sum:
// the checksum file of a medium, and later the manifest of an installation.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* data, size_t size);
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  std::string HexDigest();

  // The digest of a whole file (a Windows path); throws PlatformError when it cannot be read.
  static std::string OfFile(std::string_view path);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace tavora
