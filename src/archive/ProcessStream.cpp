#include "archive/ProcessStream.h"

#include <algorithm>
#include <cstring>

#include "archive/CodecState.h"

namespace tavora {

void TCompThreadSafety::BeginTransfer(TStream& dest, TStream& source) {
  source_ = &source;
  dest_ = &dest;
  in_buffer_ = std::make_unique<uint8_t[]>(kCodecBufferSize);
  out_buffer_ = std::make_unique<uint8_t[]>(kCodecBufferSize);
  in_cursor_ = in_end_ = in_buffer_.get();
  out_cursor_ = out_buffer_.get();
  out_end_ = out_buffer_.get() + kCodecBufferSize;
}

void TCompThreadSafety::FlushRemainder() {
  auto count = static_cast<int32_t>(out_cursor_ - out_buffer_.get());
  if (count > 0) dest_->WriteBuffer(out_buffer_.get(), count);
  out_cursor_ = out_buffer_.get();
}

void TCompThreadSafety::EndTransfer() {
  in_buffer_.reset();
  out_buffer_.reset();
  in_cursor_ = in_end_ = out_cursor_ = out_end_ = nullptr;
  source_ = dest_ = nullptr;
}

uint8_t TCompThreadSafety::RefillAndRead() {
  end_of_input = true;
  if (source_remaining <= 0) {
    if (--reads_past_end_left < 0) throw EEntryDataEnded();
    return 0;
  }
  if (source_remaining < read_chunk) read_chunk = source_remaining;
  int32_t got = source_->Read(in_buffer_.get(), read_chunk);
  if (got <= 0) {
    // A source that delivers nothing ends the input for good.
    source_remaining = 0;
    return 0;
  }
  source_remaining -= got;
  in_cursor_ = in_buffer_.get();
  in_end_ = in_cursor_ + got;
  if (progress) {
    source_read += got;
    int32_t percent = PercentOf(source_read, source_read + source_remaining);
    progress(percent);
    if (percent == -1) {
      // Stopped: the input is over for the rest of the transfer.
      in_cursor_ = in_end_;
      source_remaining = 0;
      return 0;
    }
  }
  // No yield of the time slice here: the scheduler preempts us anyway, and on a busy machine
  // sched_yield hands the rest of every slice to the other processes, which made a pack or an
  // install take 3 to 10 times its CPU time in wall time (one yield per 8 KB). A screen keeps
  // painting through the progress handler's ProcessMessages, not through this.
  end_of_input = false;
  uint8_t b = *in_cursor_++;
  input_sum += b;
  return scramble_input ? ScrambleByte(b) : b;
}

void TCompThreadSafety::FlushOutput() {
  dest_->WriteBuffer(out_buffer_.get(), kCodecBufferSize);
  out_cursor_ = out_buffer_.get();
}

int32_t TCompThreadSafety::ReadSourceBytes(uint8_t* dst, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    auto available = static_cast<int32_t>(in_end_ - in_cursor_);
    if (available == 0) {
      uint8_t b = RefillAndRead();
      if (end_of_input) break;
      dst[done++] = b;
      continue;
    }
    int32_t n = std::min(available, count - done);
    for (int32_t i = 0; i < n; ++i) {
      uint8_t b = in_cursor_[i];
      input_sum += b;
      dst[done + i] = scramble_input ? ScrambleByte(b) : b;
    }
    in_cursor_ += n;
    done += n;
  }
  return done;
}

void TCompThreadSafety::WriteDestBytes(const uint8_t* src, int32_t count) {
  while (count > 0) {
    if (output_allowance <= 0) throw EUnableToCompress();
    if (out_cursor_ == out_end_) FlushOutput();
    int32_t n = std::min({count, output_allowance, static_cast<int32_t>(out_end_ - out_cursor_)});
    if (scramble_output) {
      for (int32_t i = 0; i < n; ++i) out_cursor_[i] = ScrambleByte(src[i]);
    } else {
      std::memcpy(out_cursor_, src, static_cast<size_t>(n));
    }
    uint32_t sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += out_cursor_[i];
    output_sum += sum;
    out_cursor_ += n;
    output_allowance -= n;
    bytes_written += n;
    src += n;
    count -= n;
  }
}

void CopyStored(TCompThreadSafety& work) {
  // A byte at a time where the input buffer must be refilled, the rest of each buffer at once:
  // refills, flushes, sums and scrambling happen exactly as with a byte-wise copy.
  uint8_t block[kCodecBufferSize];
  for (;;) {
    uint8_t b = work.ReadSourceByte();
    if (work.end_of_input) break;
    work.WriteDestByte(b);
    const int32_t n = work.ReadSourceBytes(block, std::min(work.BufferedInput(), kCodecBufferSize));
    work.WriteDestBytes(block, n);
  }
}

int32_t ProcessStream(TCompThreadSafety& work, TStream& Dest, TStream& Source, int32_t SourceSize,
                      int32_t DestSize, TCompressionMethod Method, int32_t& Checksum, bool Expanding,
                      bool Scrambled, uint32_t Key, const TShowProgressEvent& OnShowProgress) {
  work.progress = OnShowProgress;
  if (work.progress) {
    int32_t percent = 0;
    work.progress(percent);
    if (percent == -1) return 0;
  }
  work.BeginTransfer(Dest, Source);
  work.end_of_input = false;
  work.input_sum = work.output_sum = 0;
  work.source_read = 0;
  work.bytes_written = 0;
  work.source_remaining = SourceSize;
  work.read_chunk = kCodecBufferSize;
  work.output_allowance = Expanding ? kNoOutputLimit : SourceSize;
  work.reads_past_end_left = Expanding ? kReadsPastEndAllowed : INT32_MAX;
  work.scramble_input = Expanding && Key != 0 && Scrambled;
  work.scramble_output = !Expanding && Key != 0;
  for (int i = 0; i < 4; ++i) work.key_bytes[i] = static_cast<uint8_t>(Key >> (8 * i));
  work.key_index = 0;

  try {
    const CodecEntry& codec = CodecFor(Method);
    CodecRoutine routine = Expanding ? codec.expand : codec.compress;
    if (routine) routine(work, DestSize);
    const auto sum = static_cast<int32_t>(!routine ? 0u : Expanding ? work.output_sum : work.input_sum);
    work.FlushRemainder();
    Checksum = sum;  // not assigned when the codec or the final write fails
  } catch (...) {
    work.EndTransfer();
    throw;
  }
  work.EndTransfer();
  if (work.progress) {
    int32_t percent = 100;
    work.progress(percent);
  }
  return Expanding ? 0 : work.bytes_written;
}

}  // namespace tavora
