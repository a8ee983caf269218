// Wine's registry file reader on any input: it either raises a PlatformError or gives a tree
// whose file, written out and read again, is written out byte for byte the same (a prefix's
// hive never drifts by our loads and saves).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/PlatformError.h"
#include "platform/WineRegText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavora;
  constexpr uint64_t kTime = 133000000000000000ull;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string first;
  try {
    WineRegText doc = WineRegText::Parse(text, "fuzz.reg");
    RegistryKey tree = doc.Tree("HKEY_LOCAL_MACHINE");
    for (const RegistryKey& k : tree.subkeys)
      for (const RegistryValue& v : k.values) (void)v.DisplayData(), (void)v.AsString();
    first = doc.Render(tree, kTime, "WINE REGISTRY Version 2\n");
  } catch (const PlatformError&) {
    return 0;
  }
  WineRegText again = WineRegText::Parse(first, "saved.reg");
  if (again.Render(again.Tree("HKEY_LOCAL_MACHINE"), kTime, "") != first) std::abort();
  return 0;
}
