/*
 * Builds log text for platform errors and host text for errno values.
 */
#include "platform/PlatformError.h"

#include <cerrno>
#include <cstring>

namespace tavora {

std::string DescribeError(const std::exception& error) {
  std::string text = error.what();
  // The reason is added only for a PlatformError that has one.
  if (const auto* platform = dynamic_cast<const PlatformError*>(&error);
      platform && !platform->Reason().empty())
    text += " (" + platform->Reason() + ")";
  return text;
}

std::string HostReason(int code) {
  if (code == ENOSPC || code == EDQUOT) return "disk full";
  return std::strerror(code);
}

}  // namespace tavora
