// ExpandLZH5 on arbitrary bytes: the first two bytes choose DestSize (up to 65535), the rest is the
// stream. A damaged stream may only end in ELZHBadDecodeTable; a decoded one yields DestSize bytes
// and at most one match (255 bytes) more.
#include "CodecFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavora;
  if (size < 2) return 0;
  const int32_t dest_size = data[0] | (data[1] << 8);
  bool failed = false;
  auto out = fuzz::Transfer(coLZH5, true, data + 2, size - 2, dest_size, &failed);
  if (!failed &&
      (out.size() < static_cast<size_t>(dest_size) || out.size() > static_cast<size_t>(dest_size) + 255))
    fuzz::Fail();
  if (failed && out.size() % 8192 != 0) fuzz::Fail();  // only whole blocks stay written
  return 0;
}
