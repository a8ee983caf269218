// The icon reader on any file a link may name: it never reads outside the input, and every image
// it gives has a size of 1 to 256 and is a PNG file.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/PeIcon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavora;
  for (const IconImage& image :
       ExtractIconGroup(std::string_view(reinterpret_cast<const char*>(data), size))) {
    if (image.Width < 1 || image.Width > 256 || image.Height < 1 || image.Height > 256) std::abort();
    if (!std::string_view(image.Png).starts_with("\x89PNG\r\n\x1a\n")) std::abort();
  }
  return 0;
}
