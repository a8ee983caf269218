#pragma once
#include <stdexcept>
#include <string>

namespace tavora {

// The one error type of the platform layer. Messages follow the Windows run-time wording
// ("Cannot open file %s", "Unable to create directory") because callers and users rely on them.
class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Formats a message with one %s, as the Windows run-time library does for its file errors.
std::string FormatMessage(const std::string& pattern, const std::string& arg);

}  // namespace tavora
