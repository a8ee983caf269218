#include "engine/InstallJournal.h"

#include <chrono>
#include <ctime>

#include "engine/InstallRun.h"
#include "platform/Stream.h"

namespace tavora {

namespace {

std::string Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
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

void InstallJournal::Note(const std::string& label, const std::string& text) {
  lines_.push_back({Now(), label, text});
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
  std::string text = "[Status]\r\n";
  for (const Line& line : lines_) text += line.Time + "\t" + line.Label + "\t" + OneLine(line.Text) + "\r\n";
  text += "[Problems]\r\n";
  text += "Count\t" + std::to_string(problems.size()) + "\r\n";
  for (const InstallProblem& problem : problems)
    text += OneLine(problem.Path) + "\t" + OneLine(problem.Message) + "\r\n";
  TFileStream out(path, fmCreate);
  out.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace tavora
