/*
 * Wraps an InstallPageView so that caption changes are both shown and journaled. Each caption
 * setter goes through Note, which appends a timestamped, tab-separated line to pending_ and spills
 * pending_ to an anonymous temporary file once it grows large. Write emits a [Status] section,
 * taking the spilled lines first and pending_ after them, and then a [Problems] section. Every
 * other page call passes straight through, and StepProgressBar1 also counts advances.
 */
#include "engine/InstallJournal.h"

#include <chrono>
#include <ctime>
#include <vector>

#include "engine/InstallRun.h"
#include "platform/Stream.h"

namespace tavora {

namespace {

std::string Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // These are the milliseconds within the current second, printed as three digits, so 7 appears as
  // ".007".
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  char with_millis[48];
  std::snprintf(with_millis, sizeof with_millis, "%s.%03d", text, static_cast<int>(millis));
  return with_millis;
}

// One line per record: a message that carries line breaks (or tabs) is flattened.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return text;
}

}  // namespace

// Once pending_ reaches 65536 bytes, Note moves it to the spill file.
constexpr size_t kPendingBytes = 1 << 16;

void InstallJournal::Note(const std::string& label, const std::string& text) {
  pending_ += Now() + "\t" + label + "\t" + OneLine(text) + "\r\n";
  if (pending_.size() < kPendingBytes) return;
  if (!spill_) spill_.reset(std::tmpfile());
  // Without a temporary file the lines stay in memory: the journal is still written whole.
  if (spill_ && std::fwrite(pending_.data(), 1, pending_.size(), spill_.get()) == pending_.size())
    pending_.clear();
}

void InstallJournal::SetDest1Caption(const std::string& text) {
  Note("Dest1", text);
  page_.SetDest1Caption(text);
}

void InstallJournal::SetLabel1Caption(const std::string& text) {
  Note("Label1", text);
  page_.SetLabel1Caption(text);
}

void InstallJournal::SetLabel2Caption(const std::string& text) {
  Note("Label2", text);
  page_.SetLabel2Caption(text);
}

void InstallJournal::Write(const std::string& path, const std::vector<InstallProblem>& problems) const {
  TFileStream out(path, fmCreate);
  std::string text = "[Status]\r\n";
  // The header has to go out before the spilled lines, which come before pending_; clearing text
  // keeps the header from being written a second time below.
  if (spill_) {
    out.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
    text.clear();
    std::fflush(spill_.get());
    std::rewind(spill_.get());
    std::vector<char> buffer(1 << 16);
    for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), spill_.get())) > 0;)
      out.WriteBuffer(buffer.data(), static_cast<int32_t>(got));
    // Write moves the shared file position even though it is const, so seeking back to the end
    // lets later Note calls keep appending after it.
    std::fseek(spill_.get(), 0, SEEK_END);
  }
  text += pending_;
  text += "[Problems]\r\n";
  text += "Count\t" + std::to_string(problems.size()) + "\r\n";
  for (const InstallProblem& problem : problems)
    text += OneLine(problem.Path) + "\t" + OneLine(problem.Message) + "\r\n";
  out.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace tavora
