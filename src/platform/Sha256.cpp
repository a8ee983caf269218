#include "platform/Sha256.h"

#include <nettle/sha2.h>

#include <vector>

#include "platform/PlatformError.h"
#include "platform/Stream.h"

namespace tavora {

// Nettle's SHA-256 rather than OpenSSL's: the same speed (both use the processor's SHA
// instructions), without the provider machinery that OpenSSL sets up on first use (about 2 MB,
// which a pack hashing its files while it codes them would add to its peak).
struct Sha256::Context {
  sha256_ctx state;
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  sha256_init(&context_->state);
}

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, size_t size) {
  if (size) sha256_update(&context_->state, size, static_cast<const uint8_t*>(data));
}

std::string Sha256::HexDigest() {
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context_->state, SHA256_DIGEST_SIZE, digest);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * SHA256_DIGEST_SIZE);
  for (uint8_t byte : digest) {
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

std::string Sha256::OfFile(std::string_view path) {
  TFileStream file(path, fmOpenRead | fmShareDenyWrite);
  Sha256 sum;
  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    int32_t got = file.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
    if (got <= 0) break;
    sum.Update(buffer.data(), static_cast<size_t>(got));
  }
  return sum.HexDigest();
}

}  // namespace tavora
