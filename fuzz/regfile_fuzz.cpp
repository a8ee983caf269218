// The .reg reader on any input: it either raises a PlatformError or gives records that save to
// a text which reads back to the same text (so a hive never changes by a load and a save).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/PlatformError.h"
#include "platform/RegFile.h"

namespace {

std::string Save(tavora::Hive hive, const tavora::RegistryKey& root) {
  std::string out = tavora::RegTextHeader();
  tavora::AppendRegText(out, tavora::HiveName(hive), root, true);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavora;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<RegRecord> records;
  try {
    records = ParseRegText(text, "fuzz.reg");
  } catch (const PlatformError&) {
    return 0;
  }
  for (Hive hive : {Hive::LocalMachine, Hive::CurrentUser}) {
    RegistryKey root;
    ApplyRegRecords(root, hive, records);
    std::string first = Save(hive, root);
    RegistryKey again;
    ApplyRegRecords(again, hive, ParseRegText(first, "saved.reg"));
    std::string second = Save(hive, again);
    RegistryKey third;
    ApplyRegRecords(third, hive, ParseRegText(second, "saved.reg"));
    if (Save(hive, third) != second) std::abort();
    for (const RegistryKey& k : root.subkeys)
      for (const RegistryValue& v : k.values) (void)v.DisplayData(), (void)v.AsString();
  }
  return 0;
}
