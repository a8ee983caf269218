// The profile-file reader on any input: the text comes back unchanged, and a key written into
// it reads back as written (trimmed) while every other section keeps its keys.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/IniDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavora;
  std::string text(reinterpret_cast<const char*>(data), size);
  IniDocument doc(text);
  if (doc.Text() != text) std::abort();
  std::vector<std::string> sections = doc.Sections();
  std::string section = sections.empty() ? std::string("New") : sections.front();
  std::vector<std::string> before = sections.size() > 1 ? doc.Keys(sections[1]) : std::vector<std::string>();
  std::string value = text.substr(0, std::min<size_t>(text.size(), 40));
  for (char& c : value)
    if (c == '\r' || c == '\n') c = ' ';
  doc.Set(section, "FuzzKey", value);
  std::optional<std::string> back = doc.Value(section, "fuzzkey");
  if (!back || *back != TrimBlanks(value)) std::abort();
  IniDocument reread(doc.Text());
  if (reread.Value(section, "FUZZKEY") != back) std::abort();
  if (sections.size() > 1 && reread.Keys(sections[1]) != before) std::abort();
  return 0;
}
