#include "engine/FileRoutines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/Process.h"
#include "platform/Sha256.h"
#include "platform/Stream.h"
#include "platform/WinPath.h"

namespace tavora {

namespace {

// The copy keeps the time of the copy, to the second: its fraction is set to zero. Where the file
// system keeps fractions of a second (the copy's own time has one), every later write stamps the
// file with a fraction again, so a file still showing the recorded whole second has not been
// written since, and the uninstaller may trust its size and time without reading it. On a file
// system that keeps whole seconds only, a write in the same second would look the same: no time
// is recorded there (-1) and the uninstaller reads the file.
int64_t SettleCopyTime(TFileStream& copy) {
  constexpr int64_t kSecond = 1000000000;
  const int64_t written = copy.ModifiedTime();
  if (written <= 0 || written % kSecond == 0) return -1;
  const int64_t settled = written - written % kSecond;
  return copy.SetModifiedTime(settled) && copy.ModifiedTime() == settled ? settled : -1;
}

}  // namespace

ManifestEntry CopyFileToFolder(const std::string& source, const std::string& folder) {
  const std::string dest = winpath::WithTrailingBackslash(ExpandFileName(folder)) + winpath::NamePart(source);
  TFileStream in(source, fmOpenRead | fmShareDenyWrite);
  auto out = std::make_unique<TFileStream>(dest, fmCreate);
  constexpr int32_t kChunk = 1 << 16;
  std::vector<uint8_t> buffer(kChunk);
  Sha256 sum;
  uint64_t size = 0;
  int32_t n = 0;
  do {
    n = in.Read(buffer.data(), kChunk);
    if (n > 0) {
      sum.Update(buffer.data(), static_cast<size_t>(n));
      size += static_cast<uint64_t>(n);
    }
    if (out->Write(buffer.data(), n) != n) {
      // A short write (a full disk) would leave a truncated file that looks installed.
      PlatformError failure(FormatMessage("Cannot write file %s", dest), out->WriteFailure(),
                            out->WriteFailureCode());
      out.reset();
      DeleteFile(dest);
      throw failure;
    }
  } while (n == kChunk);
  return ManifestEntry{dest, size, sum.HexDigest(), SettleCopyTime(*out)};
}

void DeleteMatchingFiles(const std::string& folder, const std::string& mask) {
  // The folder is looked up once and each entry once, as DeleteFile would judge it: a folder
  // (or a link to one) stays, and so does a read-only file.
  std::filesystem::path host;
  try {
    host = Environment::Current().HostPath(folder);
  } catch (const PlatformError&) {
    return;
  }
  std::error_code ec;
  for (std::filesystem::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
    if (!winpath::MatchMask(mask, WindowsNameOf(it->path().filename().native()))) continue;
    struct stat st {};
    if (::stat(it->path().c_str(), &st) != 0 || S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) continue;
    ::unlink(it->path().c_str());
  }
}

int RunAndWait(const std::string& command_line, int show_command) {
  return GetProcessLauncher().RunAndWait(command_line, show_command);
}

bool OpenWithShell(const std::string& file, const std::string& parameters, const std::string& folder,
                   int show_command) {
  return GetProcessLauncher().OpenWithShell(file, parameters, folder, show_command);
}

}  // namespace tavora
