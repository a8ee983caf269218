// ExpandRLE on arbitrary bytes: never fails, and no token yields more than 255 bytes.
#include "CodecFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavora;
  auto out = fuzz::Transfer(coRLE, true, data, size, 0);
  if (out.size() > size * 255) fuzz::Fail();
  return 0;
}
