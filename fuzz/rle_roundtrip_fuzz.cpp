// CompressRLE then ExpandRLE gives back the input.
#include "CodecFuzzSupport.h"
#include "archive/Rle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavora;
  std::vector<uint8_t> input(data, data + size);
  // The input is encoded with no output limit, so even input that RLE makes longer is encoded;
  // expanding it must give back every byte, empty input included.
  auto stream = fuzz::EncodeUnlimited(CompressRLE, data, size);
  auto back = fuzz::Transfer(coRLE, true, stream.data(), stream.size(), 0);
  if (back != input) fuzz::Fail();
  return 0;
}
