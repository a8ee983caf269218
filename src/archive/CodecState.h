#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "archive/ArchiveErrors.h"
#include "archive/CompressionMethod.h"
#include "platform/Stream.h"

namespace tavora {

// Progress callback: called with 0 at the start, with the percentage read after each refill of
// the input buffer and with 100 at the end. Setting the argument to -1 asks to stop.
using TShowProgressEvent = std::function<void(int32_t& percentage_done)>;

constexpr int32_t kCodecBufferSize = 8192;
// An output allowance that never runs out: expanding, and encoders run outside an archive.
constexpr int32_t kNoOutputLimit = 2147483647;
// Reads past the end of an entry's data that a decoder may make (its bit buffer looks ahead).
constexpr int32_t kReadsPastEndAllowed = 64;

// The codec work state an archive component owns. Every transfer of ProcessStream sets up the
// fields it uses; the codecs see only ReadSourceByte, WriteDestByte and the end-of-input flag.
// Both byte operations are inline and allocation-free: the buffer refill and flush are the only
// out-of-line paths, taken once per 8 KB.
class TCompThreadSafety {
 public:
  // Shared fields, public as the codecs read and write them directly. A codec's own working
  // state lives in the codec's file, for the length of one transfer.
  bool end_of_input = false;
  uint32_t input_sum = 0;
  uint32_t output_sum = 0;
  int32_t source_remaining = 0;
  int32_t read_chunk = kCodecBufferSize;
  int32_t source_read = 0;
  int32_t bytes_written = 0;
  bool scramble_input = false;
  bool scramble_output = false;
  uint8_t key_bytes[4] = {0, 0, 0, 0};
  uint16_t key_index = 0;
  int32_t output_allowance = 0;
  // Expanding: how many more bytes a decoder may ask for once its input is used up (a bit reader
  // looks a little ahead); past that the entry's data has ended before its declared size, and
  // the decoder is stopped instead of making up output from nothing.
  int32_t reads_past_end_left = 2147483647;
  TShowProgressEvent progress;

  // Next source byte; 0 with end_of_input set when there is none.
  uint8_t ReadSourceByte() {
    if (in_cursor_ != in_end_) [[likely]] {
      uint8_t b = *in_cursor_++;
      input_sum += b;
      return scramble_input ? ScrambleByte(b) : b;
    }
    return RefillAndRead();
  }

  // Appends one byte to the output; raises EUnableToCompress when the allowance is used up.
  void WriteDestByte(uint8_t b) {
    if (output_allowance <= 0) [[unlikely]]
      throw EUnableToCompress();
    --output_allowance;
    if (out_cursor_ == out_end_) [[unlikely]]
      FlushOutput();
    if (scramble_output) b = ScrambleByte(b);
    *out_cursor_++ = b;
    output_sum += b;
    ++bytes_written;
  }

  uint8_t ScrambleByte(uint8_t b) {
    b ^= key_bytes[key_index];
    key_index = static_cast<uint16_t>((key_index + 1) & 3);
    return b;
  }

  // Bulk forms of the two byte operations for the codecs' inner loops. Each behaves exactly like
  // the same sequence of ReadSourceByte or WriteDestByte calls: same sums, same scrambling, same
  // allowance, same refills and flushes at the same bytes.

  // Bytes the input buffer still holds: ReadSourceByte delivers them without touching Source.
  int32_t BufferedInput() const { return static_cast<int32_t>(in_end_ - in_cursor_); }
  const uint8_t* InputCursor() const { return in_cursor_; }
  // Takes the buffered bytes up to cursor (at most InputCursor() + BufferedInput()) as read. Only
  // for an unscrambled input: the caller has read the bytes in place.
  void AdvanceInput(const uint8_t* cursor) {
    // Summed in a local: a byte pointer may alias input_sum, which would keep the loop scalar.
    uint32_t sum = 0;
    for (const uint8_t* p = in_cursor_; p < cursor; ++p) sum += *p;
    input_sum += sum;
    in_cursor_ = const_cast<uint8_t*>(cursor);
  }
  // Reads up to count bytes into dst, stopping where ReadSourceByte would set the end-of-input
  // flag; returns how many were read.
  int32_t ReadSourceBytes(uint8_t* dst, int32_t count);
  // Appends count bytes.
  void WriteDestBytes(const uint8_t* src, int32_t count);

  // Used by ProcessStream around a transfer.
  void BeginTransfer(TStream& dest, TStream& source);
  void FlushRemainder();
  void EndTransfer();

 private:
  uint8_t RefillAndRead();
  void FlushOutput();

  TStream* source_ = nullptr;
  TStream* dest_ = nullptr;
  std::unique_ptr<uint8_t[]> in_buffer_;
  std::unique_ptr<uint8_t[]> out_buffer_;
  uint8_t* in_cursor_ = nullptr;
  uint8_t* in_end_ = nullptr;
  uint8_t* out_cursor_ = nullptr;
  uint8_t* out_end_ = nullptr;
};

// Integer percentage of done in total; the second form keeps large totals inside 32 bits.
inline int32_t PercentOf(int32_t done, int32_t total) {
  if (total <= 0) return 0;
  if (total <= 100000) return static_cast<int32_t>(static_cast<int64_t>(done) * 100 / total);
  return done / (total / 100);
}

// Copies the source to the output unchanged, up to its end.
void CopyStored(TCompThreadSafety& work);

// A codec routine of the dispatch table; dest_size matters to the LZH decoders only.
using CodecRoutine = void (*)(TCompThreadSafety& work, int32_t dest_size);
struct CodecEntry {
  CodecRoutine expand = nullptr;
  CodecRoutine compress = nullptr;
};
// The routines of the five methods, indexed by TCompressionMethod; null entries do nothing.
const CodecEntry& CodecFor(uint8_t method);

}  // namespace tavora
