/*
 * Filters progress calls in Update by label, percent and time, and draws what passes as one line
 * rewritten in place: a carriage return and an erase-line code, then the bar. Finish, which the
 * destructor also runs, erases a drawn line, so the line is cleared even when the owner unwinds on
 * an exception.
 */
#include "tools/ProgressBar.h"

#include <unistd.h>

#include <cstdio>

#include "tools/TextOutput.h"

namespace tavora::tools {

ProgressBar::ProgressBar(bool enabled) : enabled_(enabled) {}

ProgressBar ProgressBar::ForTerminal() {
  return ProgressBar(::isatty(STDERR_FILENO) == 1);
}

ProgressBar::~ProgressBar() {
  Finish();
}

void ProgressBar::Update(int64_t done, int64_t total, const std::string& label) {
  if (!enabled_) return;
  done_ = done;
  total_ = total;
  int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
  auto now = std::chrono::steady_clock::now();
  bool changed = label != label_ || percent != last_percent_;
  if (!changed) return;
  // A new label draws at once, but a new percent under the same label waits 100 ms unless it is
  // 100. A skipped call leaves last_percent_ as it was, so the next call still counts as a change.
  if (label == label_ && now - last_draw_ < std::chrono::milliseconds(100) && percent != 100) return;
  label_ = label;
  last_percent_ = percent;
  last_draw_ = now;
  Draw();
}

void ProgressBar::Draw() {
  constexpr int kWidth = 30;
  int percent = last_percent_ < 0 ? 0 : last_percent_ > 100 ? 100 : last_percent_;
  // 37 percent fills 37 * 30 / 100 = 11 of the 30 cells with '#', and 19 with '.'.
  int filled = percent * kWidth / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), '.');
  std::string label = label_.size() > 40 ? "..." + label_.substr(label_.size() - 37) : label_;
  std::fprintf(stderr, "\r\033[K[%s] %3d%% %s", bar.c_str(), percent, TerminalText(label).c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::Finish() {
  if (!drawn_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace tavora::tools
