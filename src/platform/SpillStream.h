#pragma once
#include <cstdint>
#include <vector>

#include "platform/Stream.h"

namespace tavora {

// A stream written once from the start and then read back, kept in memory up to a bound and in
// an unnamed host temporary file beyond it (gone when the stream is): what a writer holds while
// it waits to append, without its memory growing with the largest piece.
class TSpillStream : public TStream {
 public:
  explicit TSpillStream(size_t memory_bound = 1 << 20) : bound_(memory_bound) {}
  ~TSpillStream() override;
  TSpillStream(const TSpillStream&) = delete;
  TSpillStream& operator=(const TSpillStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override;
  // Writes at the position; raises "Stream write error" (with the host's reason) when the
  // temporary file cannot be made or written.
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t size) override;  // only 0: empties the stream

  // The memory the stream holds (its start, up to the bound).
  size_t MemoryHeld() const { return memory_.capacity(); }

  std::string WriteFailure() const override { return failure_; }
  int WriteFailureCode() const override { return failure_code_; }

 private:
  size_t bound_;
  std::vector<uint8_t> memory_;
  int fd_ = -1;  // the bytes beyond memory_, from offset memory_.size() on
  int64_t size_ = 0;
  int64_t pos_ = 0;
  std::string failure_;
  int failure_code_ = 0;
};

}  // namespace tavora
