#include "archive/SegmentFileWriter.h"

#include <algorithm>
#include <stdexcept>

#include "archive/SegmentFormat.h"
#include "platform/PlatformError.h"

namespace tavora {

SegmentFileWriter::SegmentFileWriter(std::string folder, std::string base_name, int32_t segment_size)
    : folder_(std::move(folder)), base_name_(std::move(base_name)), segment_size_(segment_size) {
  if (segment_size_ <= kSegmentIdSize) throw std::invalid_argument("segment size must exceed 8 bytes");
}

SegmentFileWriter::~SegmentFileWriter() = default;

void SegmentFileWriter::CloseCurrent() {
  if (!current_) return;
  current_.reset();
  digests_.push_back(current_hash_->HexDigest());
  current_hash_.reset();
}

void SegmentFileWriter::OpenNext() {
  CloseCurrent();
  if (paths_.size() >= 0xFFFF) throw PlatformError("A volume set holds at most 65535 segments");
  auto number = static_cast<uint16_t>(paths_.size() + 1);
  std::string path = SegmentPath(folder_, base_name_, "", number);
  current_ = std::make_unique<TFileStream>(path, fmCreate);
  current_hash_ = std::make_unique<Sha256>();
  paths_.push_back(path);
  uint8_t id[kSegmentIdSize];
  SegmentId{number}.Encode(id);
  current_->WriteBuffer(id, kSegmentIdSize);
  current_hash_->Update(id, kSegmentIdSize);
  room_ = segment_size_ - kSegmentIdSize;
}

int32_t SegmentFileWriter::Write(const void* buffer, int32_t count) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    if (!current_ || room_ == 0) OpenNext();
    auto part = static_cast<int32_t>(std::min<int64_t>(room_, count - done));
    current_->WriteBuffer(in + done, part);
    current_hash_->Update(in + done, static_cast<size_t>(part));
    done += part;
    room_ -= part;
    position_ += part;
  }
  return done;
}

int64_t SegmentFileWriter::Seek(int64_t offset, SeekOrigin origin) {
  // The set is written front to back; only questions about the position are answered.
  if (offset != 0 || origin == SeekOrigin::Begin) {
    if (!(origin == SeekOrigin::Begin && offset == position_))
      throw PlatformError("A volume set is written front to back");
  }
  return position_;
}

void SegmentFileWriter::SetSize(int64_t) {
  throw PlatformError("A volume set is written front to back");
}

const std::vector<std::string>& SegmentFileWriter::Finish() {
  CloseCurrent();
  return paths_;
}

}  // namespace tavora
