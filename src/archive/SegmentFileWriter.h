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
//
// The set grows at its end, but what was written can be read back and written over (the
// position may be set anywhere up to the end): an archive can be coded straight into the set
// and its sizes filled in once it is complete.
class SegmentFileWriter : public TStream {
 public:
  SegmentFileWriter(std::string folder, std::string base_name, int32_t segment_size);
  ~SegmentFileWriter() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t) override;

  // Closes the segments. The paths of all segments written, in order.
  const std::vector<std::string>& Finish();
  const std::vector<std::string>& SegmentPaths() const { return paths_; }
  // After Finish: the SHA-256 of each segment, in order, taken from the bytes as they were
  // written (a segment written over is hashed again), so a checksum list of the segments needs
  // no second read of them.
  const std::vector<std::string>& SegmentDigests() const { return digests_; }

 private:
  void OpenNext();
  void CloseCurrent();
  // Writes the bytes gathered for the end of the current segment.
  void FlushAppended();
  // The file of segment `index` (0: the first), positioned at set position position_.
  TFileStream& FileAtPosition(size_t index);
  // Puts the last segment's file back at its end, where the next appended byte goes.
  void RestoreAppendPosition(size_t index);
  // Walks the bytes from the position on that were written before, up to count, a segment's part
  // at a time: step(file at that part, segment index, bytes done before it, part size). Returns
  // the bytes walked.
  template <class Step>
  int32_t WalkWritten(int32_t count, Step step);

  std::string folder_;
  std::string base_name_;
  int32_t segment_size_;
  int64_t payload_;                       // set bytes per segment
  std::unique_ptr<TFileStream> current_;  // the last segment, which the set grows into
  static constexpr size_t kAppendBuffer = 65536;
  std::vector<uint8_t> appended_;  // the end of the current segment, not written to it yet
  static constexpr int64_t kReadWindow = 65536;
  std::vector<uint8_t> window_;  // bytes of segment window_index_ from window_from_ on, as read last
  size_t window_index_ = 0;
  int64_t window_from_ = 0;
  std::unique_ptr<Sha256> current_hash_;
  std::unique_ptr<TFileStream> earlier_;  // an earlier segment, opened again to be read or written over
  size_t earlier_index_ = 0;
  int64_t room_ = 0;      // bytes the current segment may still take
  int64_t position_ = 0;  // in the set stream
  int64_t end_ = 0;       // the set stream's length
  std::vector<std::string> paths_;
  std::vector<std::string> digests_;
  std::vector<char> written_over_;  // per segment: changed after its bytes were hashed
};

}  // namespace tavora
