#pragma once
#include <stdexcept>
#include <string>

namespace tavora {

// The one error type of the platform layer. Messages follow the Windows run-time wording
// ("Cannot open file %s", "Unable to create directory") because callers and users rely on them,
// so the message is kept exactly; why the host refused (its errno and text) travels beside it
// and goes to standard error and the logs, never into a message box.
class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  PlatformError(const std::string& message, std::string reason, int code = 0)
      : std::runtime_error(message), reason_(std::move(reason)), code_(code) {}

  const std::string& Reason() const { return reason_; }  // empty when there is none
  int Code() const { return code_; }                     // the host's errno, 0 when none

 private:
  std::string reason_;
  int code_ = 0;
};

// Formats a message with one %s, as the Windows run-time library does for its file errors.
std::string FormatMessage(const std::string& pattern, const std::string& arg);

// The message followed by the host's reason in parentheses, for standard error and logs.
std::string DescribeError(const std::exception& error);

// The host's text for an errno value, with "disk full" named as users know it.
std::string HostReason(int code);

}  // namespace tavora
