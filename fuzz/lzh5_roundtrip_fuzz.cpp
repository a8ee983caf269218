// CompressLZH5 then ExpandLZH5 gives back the input, whether or not the encoding pays. Inputs
// of up to 256 KB: the match finder's tree links wrap around only after tens of kilobytes of
// runs (run with -max_len=262144; the seeds lzh5-run-* are long runs that end just after the
// wrap, made by fuzz/make_lzh5_seeds.py).
#include "CodecFuzzSupport.h"
#include "archive/Lzh5Encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavora;
  if (size > 256 * 1024) return 0;
  std::vector<uint8_t> input(data, data + size);
  auto stream = fuzz::EncodeUnlimited(CompressLZH5, data, size);
  bool failed = false;
  auto back = fuzz::Transfer(coLZH5, true, stream.data(), stream.size(), static_cast<int32_t>(size), &failed);
  if (failed || back != input) fuzz::Fail();
  // Through ProcessStream the same stream comes out, or the encoding gives up for not paying.
  auto limited = fuzz::Transfer(coLZH5, false, data, size, 0, &failed);
  if (!failed && limited != stream) fuzz::Fail();
  if (failed && stream.size() <= size) fuzz::Fail();
  return 0;
}
