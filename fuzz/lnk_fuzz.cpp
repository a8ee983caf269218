// The shell link reader on any input: it raises a PlatformError or gives a link whose strings
// our writer stores and reads back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/PlatformError.h"
#include "platform/ShellLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavora;
  ShellLink link;
  try {
    link = DecodeShellLink(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const PlatformError&) {
    return 0;
  }
  std::string bytes;
  try {
    bytes = EncodeShellLink(link);
  } catch (const PlatformError&) {
    return 0;  // a string with a NUL or too long for an ANSI string field
  }
  ShellLink again = DecodeShellLink(bytes);
  if (again.target != link.target || again.working_directory != link.working_directory ||
      again.icon_location != link.icon_location || again.arguments != link.arguments ||
      again.description != link.description || again.relative_path != link.relative_path ||
      again.icon_index != link.icon_index || again.write_time != link.write_time)
    std::abort();
  return 0;
}
