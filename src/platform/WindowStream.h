#pragma once
#include <cstdint>
#include <vector>

#include "platform/Stream.h"

namespace tavora {

// A stretch of another stream seen as a stream of its own, for reading: position 0 is `start` in
// the base stream, and the window ends `size` bytes later. Each read sets the base stream's
// position, so the base may be used in between, but not changed: small reads are served from a
// few kilobytes read ahead (walking an archive's headers reads a few dozen bytes at a time, and
// the entry after a small one is often among them).
class TWindowStream : public TStream {
 public:
  TWindowStream(TStream& base, int64_t start, int64_t size) : base_(base), start_(start), size_(size) {}
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t) override {}

 private:
  static constexpr int32_t kReadAhead = 4096;

  TStream& base_;
  int64_t start_;
  int64_t size_;
  int64_t pos_ = 0;
  std::vector<uint8_t> ahead_;  // the window's bytes from ahead_at_ on
  int64_t ahead_at_ = 0;
};

}  // namespace tavora
