/*
 * Reads a window of a base stream. Reads of kReadAhead bytes or more go straight to the base at
 * start_ plus the position. Smaller reads are copied from ahead_, which is refilled from the
 * current position whenever the requested bytes are not all inside it. Seek only moves pos_ and
 * never touches the base, and Write and SetSize do nothing.
 */
#include "platform/WindowStream.h"

#include <algorithm>
#include <cstring>

namespace tavora {

int32_t TWindowStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || pos_ >= size_) return 0;
  // Clamped to the window's end, so no read crosses size_.
  count = static_cast<int32_t>(std::min<int64_t>(count, size_ - pos_));
  if (count >= kReadAhead) {
    base_.SetPosition(start_ + pos_);
    const int32_t n = base_.Read(buffer, count);
    if (n > 0) pos_ += n;
    return n;
  }
  // A read that is only partly in the buffer causes a refill from pos_ rather than being split.
  const bool in_ahead = pos_ >= ahead_at_ && pos_ + count <= ahead_at_ + static_cast<int64_t>(ahead_.size());
  if (!in_ahead) {
    ahead_.resize(static_cast<size_t>(std::min<int64_t>(kReadAhead, size_ - pos_)));
    base_.SetPosition(start_ + pos_);
    int32_t got = 0;
    while (got < static_cast<int32_t>(ahead_.size())) {
      const int32_t n = base_.Read(ahead_.data() + got, static_cast<int32_t>(ahead_.size()) - got);
      if (n <= 0) break;
      got += n;
    }
    ahead_.resize(static_cast<size_t>(got));
    ahead_at_ = pos_;
  }
  const int64_t offset = pos_ - ahead_at_;
  const auto n = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(ahead_.size()) - offset));
  if (n <= 0) return 0;
  std::memcpy(buffer, ahead_.data() + offset, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TWindowStream::Seek(int64_t offset, SeekOrigin origin) {
  const int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_ : size_;
  // A negative result clamps to 0. A position past size_ is kept, and Read then returns 0.
  pos_ = std::max<int64_t>(0, base + offset);
  return pos_;
}

}  // namespace tavora
