/*
 * Writes one logical stream as numbered segment files, each opening with an encoded segment ID
 * followed by payload_ bytes, so logical position p lies in segment p / payload_. Appends go to
 * the newest segment through a gathering buffer and a running SHA-256. Writes or reads below end_
 * reach earlier segments in place through one cached stream, and an overwritten segment is marked
 * so that Finish hashes it again from disk. Seek may move anywhere up to end_, never beyond it.
 * Finish closes the last segment and comes last, giving the paths and final digests.
 */
#include "archive/SegmentFileWriter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "archive/SegmentFormat.h"
#include "platform/PlatformError.h"

namespace tavora {

SegmentFileWriter::SegmentFileWriter(std::string folder, std::string base_name, int32_t segment_size)
    : folder_(std::move(folder)),
      base_name_(std::move(base_name)),
      segment_size_(segment_size),
      payload_(static_cast<int64_t>(segment_size) - kSegmentIdSize) {
  // Keeps payload_ above zero, which every division by it below needs.
  if (segment_size_ <= kSegmentIdSize) throw std::invalid_argument("segment size must exceed 8 bytes");
}

SegmentFileWriter::~SegmentFileWriter() = default;

void SegmentFileWriter::FlushAppended() {
  if (appended_.empty()) return;
  current_->WriteBuffer(appended_.data(), static_cast<int32_t>(appended_.size()));
  appended_.clear();
}

void SegmentFileWriter::CloseCurrent() {
  if (!current_) return;
  // Pending appended bytes reach the file before it closes; the running hash already covers them.
  FlushAppended();
  current_.reset();
  digests_.push_back(current_hash_->HexDigest());
  current_hash_.reset();
}

void SegmentFileWriter::OpenNext() {
  CloseCurrent();
  // Numbers are 16-bit and start at 1, so a 65536th segment is refused rather than wrapping to 0.
  if (paths_.size() >= 0xFFFF) throw PlatformError("A volume set holds at most 65535 segments");
  auto number = static_cast<uint16_t>(paths_.size() + 1);
  std::string path = SegmentPath(folder_, base_name_, "", number);
  current_ = std::make_unique<TFileStream>(path, fmCreate);
  current_hash_ = std::make_unique<Sha256>();
  paths_.push_back(path);
  written_over_.push_back(0);
  uint8_t id[kSegmentIdSize];
  SegmentId{number}.Encode(id);
  current_->WriteBuffer(id, kSegmentIdSize);
  current_hash_->Update(id, kSegmentIdSize);
  room_ = payload_;
}

TFileStream& SegmentFileWriter::FileAtPosition(size_t index) {
  TFileStream* file;
  if (current_ && index + 1 == paths_.size()) {
    file = current_.get();
  } else {
    if (!earlier_ || earlier_index_ != index) {
      earlier_.reset();
      earlier_ = std::make_unique<TFileStream>(paths_[index], fmOpenReadWrite);
      earlier_index_ = index;
    }
    file = earlier_.get();
  }
  // With a payload_ of 1000, position_ 2500 lies in segment index 2, at offset kSegmentIdSize +
  // 500.
  file->SetPosition(kSegmentIdSize + position_ - static_cast<int64_t>(index) * payload_);
  return *file;
}

void SegmentFileWriter::RestoreAppendPosition(size_t index) {
  // A read or write through the current file moved its position; putting it back at segment_size_
  // - room_ keeps later appends at the end.
  if (current_ && index + 1 == paths_.size()) current_->SetPosition(segment_size_ - room_);
}

template <class Step>
int32_t SegmentFileWriter::WalkWritten(int32_t count, Step step) {
  int32_t done = 0;
  // Bytes still in appended_ are not in the file yet, so they are flushed before any in-place
  // access.
  if (position_ < end_) FlushAppended();
  while (done < count && position_ < end_) {
    const auto index = static_cast<size_t>(position_ / payload_);
    const int64_t in_segment = position_ % payload_;
    // Each step stops at the end of the request, the segment or the set, whichever comes first.
    auto part = static_cast<int32_t>(
        std::min({static_cast<int64_t>(count - done), payload_ - in_segment, end_ - position_}));
    step(FileAtPosition(index), index, done, part);
    RestoreAppendPosition(index);
    done += part;
    position_ += part;
  }
  return done;
}

int32_t SegmentFileWriter::Read(void* buffer, int32_t count) {
  // Through a window of up to kReadWindow bytes of one segment: reading an archive back header by
  // header costs a file read per window, not two per header.
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  if (position_ < end_) FlushAppended();
  while (done < count && position_ < end_) {
    const auto index = static_cast<size_t>(position_ / payload_);
    const int64_t in_segment = position_ % payload_;
    // The window is reloaded on a new segment or a position outside it; it never crosses a segment
    // boundary or end_.
    if (window_index_ != index || in_segment < window_from_ ||
        in_segment >= window_from_ + static_cast<int64_t>(window_.size())) {
      const int64_t size = std::min({kReadWindow, payload_ - in_segment, end_ - position_});
      window_.resize(static_cast<size_t>(size));
      FileAtPosition(index).ReadBuffer(window_.data(), static_cast<int32_t>(size));
      RestoreAppendPosition(index);
      window_index_ = index;
      window_from_ = in_segment;
    }
    const auto part = static_cast<int32_t>(
        std::min<int64_t>(count - done, window_from_ + static_cast<int64_t>(window_.size()) - in_segment));
    std::memcpy(out + done, window_.data() + (in_segment - window_from_), static_cast<size_t>(part));
    done += part;
    position_ += part;
  }
  return done;
}

int32_t SegmentFileWriter::Write(const void* buffer, int32_t count) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  // Over bytes written before: their segment's digest is taken again at the end.
  int32_t done = WalkWritten(count, [this, in](TFileStream& file, size_t index, int32_t at, int32_t part) {
    file.WriteBuffer(in + at, part);
    written_over_[index] = 1;
    // The read window may hold the bytes just replaced, so it is dropped.
    window_.clear();
  });
  // Whatever lies past end_ is appended, opening the next segment whenever room_ reaches 0.
  while (done < count) {
    if (!current_ || room_ == 0) OpenNext();
    auto part = static_cast<int32_t>(std::min<int64_t>(room_, count - done));
    // Gathered into one write of up to kAppendBuffer bytes: a set of many small entries is
    // written in large steps, not an entry at a time.
    if (appended_.size() + static_cast<size_t>(part) > kAppendBuffer) FlushAppended();
    // A part of kAppendBuffer bytes or more goes straight to the file; the flush above keeps it
    // after the bytes gathered earlier.
    if (static_cast<size_t>(part) >= kAppendBuffer)
      current_->WriteBuffer(in + done, part);
    else
      appended_.insert(appended_.end(), in + done, in + done + part);
    current_hash_->Update(in + done, static_cast<size_t>(part));
    done += part;
    room_ -= part;
    position_ += part;
    end_ += part;
  }
  return done;
}

int64_t SegmentFileWriter::Seek(int64_t offset, SeekOrigin origin) {
  const int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position_ : end_;
  const int64_t target = base + offset;
  // The set has no holes: it grows only by what is written at its end.
  if (target < 0 || target > end_) throw PlatformError("A volume set is written front to back");
  position_ = target;
  return position_;
}

void SegmentFileWriter::SetSize(int64_t) {
  throw PlatformError("A volume set is written front to back");
}

const std::vector<std::string>& SegmentFileWriter::Finish() {
  CloseCurrent();
  // The cached earlier stream is closed before segments are hashed from disk.
  earlier_.reset();
  for (size_t i = 0; i < paths_.size(); ++i)
    if (written_over_[i]) digests_[i] = Sha256::OfFile(paths_[i]);
  return paths_;
}

}  // namespace tavora
