#include "platform/WindowStream.h"

#include <algorithm>

namespace tavora {

int32_t TWindowStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || pos_ >= size_) return 0;
  base_.SetPosition(start_ + pos_);
  const int32_t n = base_.Read(buffer, static_cast<int32_t>(std::min<int64_t>(count, size_ - pos_)));
  if (n > 0) pos_ += n;
  return n;
}

int64_t TWindowStream::Seek(int64_t offset, SeekOrigin origin) {
  const int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_ : size_;
  pos_ = std::max<int64_t>(0, base + offset);
  return pos_;
}

}  // namespace tavora
