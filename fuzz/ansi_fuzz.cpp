// The one Windows-1252 table on any bytes: the encoding rule of the packager's files, the names
// across the host boundary and the registry's UTF-16 text keep their promises.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/Ansi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavora;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A package file always reads as some ANSI text, never longer than the file.
  if (AnsiOfPackageText(bytes).size() > size) std::abort();
  // Every Windows name has a UTF-8 host name that reads back as itself.
  if (!IsUtf8(HostNameOf(bytes)) || WindowsNameOf(HostNameOf(bytes)) != bytes) std::abort();
  // A host name reads back as a Windows name whose host name is itself, or keeps its bytes.
  const std::string windows = WindowsNameOf(bytes);
  if (HostNameOf(windows) != bytes && windows != bytes) std::abort();
  // The registry's text survives UTF-16 and back, whatever it holds.
  if (TextOfUtf16(Utf16OfText(bytes)) != bytes) std::abort();
  if (IsUtf8(bytes) && Utf8ToAnsi(bytes).has_value() != !FirstCharOutsideAnsi(bytes).has_value())
    std::abort();
  return 0;
}
