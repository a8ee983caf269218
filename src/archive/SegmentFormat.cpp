/*
 * Builds a segment's file name and its full path, joining folder and name with exactly one
 * backslash.
 */
#include "archive/SegmentFormat.h"

#include <cstdio>

namespace tavora {

std::string SegmentFileName(const std::string& base_name, const std::string& ext, uint32_t number) {
  // With a fixed extension, every number gets this same name.
  if (!ext.empty()) return base_name + "." + ext;
  char digits[16];
  // %03u pads to at least three digits without cutting: 7 gives 007, 1000 stays 1000.
  std::snprintf(digits, sizeof digits, "%03u", number);
  return base_name + "." + digits;
}

std::string SegmentPath(const std::string& folder, const std::string& base_name, const std::string& ext,
                        uint32_t number) {
  std::string dir = folder;
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  return dir + "\\" + SegmentFileName(base_name, ext, number);
}

}  // namespace tavora
