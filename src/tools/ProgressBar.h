#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace tavora::tools {

// A one-line progress bar on stderr for long runs. It draws only when stderr is a terminal
// (or when forced, for tests) and redraws at most every 100 ms or when the text changes, so a
// run over thousands of small files costs nothing.
class ProgressBar {
 public:
  explicit ProgressBar(bool enabled);
  static ProgressBar ForTerminal();  // enabled when stderr is a terminal
  ~ProgressBar();

  // done of total units, with a short label (an archive's template, a file name).
  void Update(int64_t done, int64_t total, const std::string& label);
  // Clears the line so that messages after it start in the first column.
  void Finish();

 private:
  void Draw();

  bool enabled_;
  bool drawn_ = false;
  int64_t done_ = 0;
  int64_t total_ = 0;
  int last_percent_ = -1;
  std::string label_;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace tavora::tools
