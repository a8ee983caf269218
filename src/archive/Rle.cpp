#include "archive/Rle.h"

namespace tavora {

namespace {

constexpr uint8_t kEscape = 148;
constexpr int32_t kLongestRun = 255;

void WriteLiteral(TCompThreadSafety& work, uint8_t b) {
  work.WriteDestByte(b);
  if (b == kEscape) work.WriteDestByte(0);
}

// A run of one or two is cheaper as literals; the literal that opened the run is already out.
void CloseRun(TCompThreadSafety& work, int32_t count, uint8_t b) {
  if (count == 1 || count == 2) {
    for (int32_t i = 1; i < count; ++i) work.WriteDestByte(b);
  } else {
    work.WriteDestByte(kEscape);
    work.WriteDestByte(static_cast<uint8_t>(count));
  }
}

}  // namespace

void CompressRLE(TCompThreadSafety& work, int32_t) {
  // The encoder's state for one transfer: the previous byte and the run it may have opened.
  bool first_byte = true;
  bool run_flag = false;
  uint8_t previous_byte = 0;
  int32_t run_count = 0;
  for (;;) {
    uint8_t b = work.ReadSourceByte();
    if (work.end_of_input) break;
    if (run_flag) {
      if (b == previous_byte && run_count < kLongestRun) {
        ++run_count;
      } else {
        CloseRun(work, run_count, previous_byte);
        previous_byte = b;
        WriteLiteral(work, b);
        run_flag = false;
      }
    } else {
      // 148 is never run-coded: its escape would be read as the start of a run token.
      if (b == kEscape) {
        WriteLiteral(work, b);
      } else if (b == previous_byte && !first_byte) {
        run_flag = true;
        run_count = 2;
      } else {
        work.WriteDestByte(b);
      }
      previous_byte = b;
    }
    first_byte = false;
  }
  if (run_flag) CloseRun(work, run_count, previous_byte);
}

void ExpandRLE(TCompThreadSafety& work, int32_t) {
  uint8_t repeat = 0;
  for (;;) {
    uint8_t a = work.ReadSourceByte();
    if (work.end_of_input) break;
    if (a != kEscape) {
      work.WriteDestByte(a);
    } else {
      // A 148 that ends the stream reads a count of 0 and stands for itself.
      uint8_t n = work.ReadSourceByte();
      if (n == 0) {
        work.WriteDestByte(kEscape);
      } else {
        for (int32_t i = 1; i < n; ++i) work.WriteDestByte(repeat);
      }
    }
    repeat = a;
  }
}

}  // namespace tavora
