#include "platform/Sha256.h"

#include <openssl/evp.h>

#include <vector>

#include "platform/PlatformError.h"
#include "platform/Stream.h"

namespace tavora {

struct Sha256::Context {
  EVP_MD_CTX* md = nullptr;
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  context_->md = EVP_MD_CTX_new();
  if (!context_->md || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1)
    throw PlatformError("SHA-256 is not available");
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(context_->md);
}

void Sha256::Update(const void* data, size_t size) {
  if (size) EVP_DigestUpdate(context_->md, data, size);
}

std::string Sha256::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->md, digest, &length);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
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
