#pragma once
#include <utility>

namespace tavora {

// Runs a cleanup when the scope ends, on the normal path and when an exception leaves it, so the
// cleanup is written once instead of in every catch block.
template <class Cleanup>
class ScopeExit {
 public:
  explicit ScopeExit(Cleanup cleanup) : cleanup_(std::move(cleanup)) {}
  ~ScopeExit() { cleanup_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  Cleanup cleanup_;
};

}  // namespace tavora
