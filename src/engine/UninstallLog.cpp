#include "engine/UninstallLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/IniDocument.h"
#include "platform/MemIniFile.h"
#include "platform/PlatformError.h"
#include "platform/ProfileFile.h"
#include "platform/WinPath.h"

namespace tavora {

namespace {

// A filler never starts smaller than this, and a laid-out section gets at least as much room
// again as it fills, so the file is laid out again only a logarithmic number of times.
constexpr size_t kMinFiller = 512;

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

bool WriteAll(int fd, const char* data, size_t size, off_t at) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    at += n;
  }
  return true;
}

}  // namespace

UninstallLog::UninstallLog(std::string file) : file_(std::move(file)) {
  // A log describes one installation: the previous one's entries must not be undone with it.
  DeleteFile(file_);
}

UninstallLog::~UninstallLog() {
  try {
    Close();
  } catch (const PlatformError&) {
    // The lines are with the operating system already; only the final tidy layout is missing.
  }
  if (fd_ >= 0) ::close(fd_);
}

void UninstallLog::Fail(const std::string& why) const {
  std::string message;
  try {
    message = FormatMessage("Unable to write to %s", ProfileFilePath(file_));
  } catch (const PlatformError&) {
    message = FormatMessage("Unable to write to %s", file_);
  }
  throw PlatformError(message + ". " + why);
}

UninstallLog::Section* UninstallLog::FindSection(std::string_view name) {
  for (Section& s : sections_)
    if (winpath::EqualNoCase(s.name, name)) return &s;
  return nullptr;
}

UninstallLog::Entry* UninstallLog::FindEntry(Section& section, std::string_view key) {
  auto it = section.index.find(winpath::ToUpper(key));
  return it == section.index.end() ? nullptr : &section.entries[it->second];
}

void UninstallLog::Log(std::string_view section, std::string_view key) {
  Add(section, key, {});
}

void UninstallLog::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Add(section, key, value);
}

void UninstallLog::Add(std::string_view section_name, std::string_view key_name, std::string_view value) {
  if (HasLineBreak(section_name) || HasLineBreak(key_name) || HasLineBreak(value))
    Fail("A line break cannot be stored in a profile file");
  std::string_view name = TrimBlanks(section_name);
  std::string_view key = TrimBlanks(key_name);
  // A line "=..." has no key: the profile functions would write it and never read it back.
  if (key.empty()) return;

  Section* section = FindSection(name);
  if (!section) {
    sections_.push_back(Section{std::string(name), {}, {}, 0, 0});
    section = &sections_.back();
  }
  if (Entry* entry = FindEntry(*section, key)) {
    if (entry->value == value && !unwritten_) return;
    // A changed value changes a line in the middle of the file: rare enough to lay out anew.
    entry->value = std::string(value);
    unwritten_ = true;
    LayOut();
    unwritten_ = false;
    return;
  }
  section->index.emplace(winpath::ToUpper(key), section->entries.size());
  section->entries.push_back(Entry{std::string(key), std::string(value)});
  std::string line = section->entries.back().key + "=" + section->entries.back().value + "\r\n";
  // The first write, a section new to the file, or entries a failed write left out of it: the
  // whole file is laid out; otherwise the line goes into its section's filler.
  bool whole = unwritten_ || fd_ < 0 || section->filler_size == 0;
  unwritten_ = true;
  if (whole)
    LayOut();
  else
    Append(*section, line);
  unwritten_ = false;
}

void UninstallLog::Append(Section& section, const std::string& line) {
  std::string commented = std::string(";").append(line);
  if (commented.size() > section.filler_size) {
    LayOut();
    return;
  }
  // Written as a comment first: if the process dies half-way through this write, what stands in
  // the file is a comment (or part of one), never a shortened path that the uninstaller would
  // take for something to delete. A one-byte write cannot be torn, and it switches the line on.
  off_t at = static_cast<off_t>(section.filler_at);
  if (!WriteAll(fd_, commented.data(), commented.size(), at) || !WriteAll(fd_, " ", 1, at))
    Fail(std::strerror(errno));
  section.filler_at += commented.size();
  section.filler_size -= commented.size();
}

std::string UninstallLog::Text(bool with_fillers) {
  std::string text;
  for (Section& section : sections_) {
    size_t start = text.size();
    text.append("[").append(section.name).append("]\r\n");
    for (const Entry& e : section.entries) text.append(e.key).append("=").append(e.value).append("\r\n");
    if (!with_fillers) continue;
    // Blanks ending in a line feed: a blank line to every reader, and room for new keys.
    section.filler_at = text.size();
    section.filler_size = std::max(kMinFiller, text.size() - start);
    text.append(section.filler_size - 1, ' ').append("\n");
  }
  return text;
}

void UninstallLog::LayOut() {
  Replace(Text(true), false);
}

void UninstallLog::Close() {
  if (fd_ < 0) return;
  Replace(Text(false), true);
}

void UninstallLog::Replace(const std::string& text, bool durable) {
  if (fd_ < 0) {
    // The folder may have been made since the log was opened; find the host path afresh.
    try {
      host_ = Environment::Current().HostPath(ProfileFilePath(file_));
    } catch (const PlatformError& e) {
      Fail(e.what());
    }
    // The old log could not be deleted (it is read-only, for one): do not pass it off as ours.
    if (!written_ && FileExists(file_)) Fail("The previous log cannot be replaced");
  }
  std::filesystem::path folder = host_.parent_path();
  std::string tmpl =
      (folder / std::string(".").append(host_.filename().string()).append(".tavora-XXXXXX")).string();
  int tmp = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (tmp < 0) Fail(std::strerror(errno));
  mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(tmp, 0666 & ~mask) == 0 && WriteAll(tmp, text.data(), text.size(), 0) &&
            (!durable || ::fsync(tmp) == 0) && ::rename(tmpl.c_str(), host_.c_str()) == 0;
  if (!ok) {
    std::string why = std::strerror(errno);
    ::close(tmp);
    ::unlink(tmpl.c_str());
    Fail(why);
  }
  written_ = true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (durable) {
    // The rename itself is durable only once the folder is.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    ::close(tmp);
    for (Section& s : sections_) s.filler_size = 0;
    return;
  }
  fd_ = tmp;  // the descriptor follows the file through the rename
}

UninstallLogContents ReadUninstallLog(const std::string& file) {
  // One read of the file for all four answers; every key is returned, however many there are.
  TMemIniFile ini(file);
  UninstallLogContents log;
  log.Files = ini.ReadSection("Files");
  log.Folder = ini.ReadSection("Folder");
  log.Registry = ini.ReadSection("Registry");
  log.Title = ini.ReadString("Name", "Title", "");
  return log;
}

}  // namespace tavora
