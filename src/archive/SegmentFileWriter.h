#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Sha256.h"
#include "platform/Stream.h"

namespace tavora {

// The writing side of the set stream: what is written is cut into segment files of at most
// segment_size bytes each (the 8-byte segment identifier included), numbered from 1 and named
// base.001, base.002, ... in folder. A segment is opened only when there is a byte for it, so
// the set never ends in a segment that holds only its identifier.
class SegmentFileWriter : public TStream {
 public:
  SegmentFileWriter(std::string folder, std::string base_name, int32_t segment_size);
  ~SegmentFileWriter() override;

  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t) override;

  // Closes the last segment. The paths of all segments written, in order.
  const std::vector<std::string>& Finish();
  const std::vector<std::string>& SegmentPaths() const { return paths_; }
  // The SHA-256 of each segment closed so far (all of them after Finish), taken from the bytes as
  // they were written so that a checksum list of the segments needs no second read of them.
  const std::vector<std::string>& SegmentDigests() const { return digests_; }

 private:
  void OpenNext();
  void CloseCurrent();

  std::string folder_;
  std::string base_name_;
  int32_t segment_size_;
  std::unique_ptr<TFileStream> current_;
  std::unique_ptr<Sha256> current_hash_;
  int64_t room_ = 0;      // bytes the current segment may still take
  int64_t position_ = 0;  // in the set stream
  std::vector<std::string> paths_;
  std::vector<std::string> digests_;
};

}  // namespace tavora
