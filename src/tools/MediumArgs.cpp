/*
 * Turns the medium arguments into one MediumArgs. Every argument becomes a volume of a shared
 * MediumVolumes. Only the first argument decides the medium folder and the segment base name.
 * Opening fails with ENoMedium when a path does not exist or when no volume holds the first
 * segment. SetupProgramBesideTavora finds a setup program relative to the running executable.
 */
#include "tools/MediumArgs.h"

#include <cstring>

#include "archive/SegmentFormat.h"
#include "platform/Files.h"
#include "platform/Stream.h"
#include "platform/WinPath.h"
#include "tools/DistPaths.h"

namespace fs = std::filesystem;

namespace tavora::tools {
namespace {

// True only when the file opens and its first four bytes are "SSeg"; shorter or unreadable files
// are not segments.
bool StartsWithSegmentId(const fs::path& host) {
  std::FILE* file = std::fopen(host.c_str(), "rb");
  if (!file) return false;
  char id[4] = {};
  const bool segment = std::fread(id, 1, 4, file) == 4 && std::memcmp(id, "SSeg", 4) == 0;
  std::fclose(file);
  return segment;
}

// Lowers ASCII A to Z only; other bytes stay as they are.
std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

MediumArgs OpenMediumArgs(const std::vector<std::string>& args) {
  MediumArgs medium;
  medium.volumes = std::make_shared<MediumVolumes>();
  // Every argument is added as a volume; only index 0 can set the folder and base name.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    medium.shown += (i ? " " : "") + arg;
    const fs::path host = HostPathOfArg(arg);
    std::error_code ec;
    if (!fs::exists(host, ec)) throw ENoMedium("Not a distribution medium (no such folder or file): " + arg);
    const std::string win = WinPathOfArg(arg);
    if (i == 0 && fs::is_directory(host, ec)) {
      medium.folder = winpath::WithTrailingBackslash(win);
    } else if (i == 0 && fs::is_regular_file(host, ec) && StartsWithSegmentId(host)) {
      medium.folder = winpath::WithTrailingBackslash(winpath::FolderPart(win));
      medium.base_name = LowerCase(host.stem().string());
    }
    medium.volumes->Add(win, arg);
  }
  const std::string first = SegmentFileName(medium.base_name, "", 1);
  // The medium needs its first segment somewhere among the volumes; the error lists any volumes
  // that could not be read.
  if (!medium.volumes->Find(first)) {
    std::string why = "No " + first + " in " + medium.shown;
    for (const std::string& unreadable : medium.volumes->Unreadable()) why += "; " + unreadable;
    throw ENoMedium(why);
  }
  return medium;
}

fs::path SetupProgramBesideTavora() {
  std::error_code ec;
  // Reads the Linux /proc link to the running executable; if it cannot be read, the result is an
  // empty path.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // For example, "/b/src/tavora/tavora" gives "/b/src/setup/setup".
  return (self.parent_path() / ".." / "setup" / "setup").lexically_normal();
}

}  // namespace tavora::tools
