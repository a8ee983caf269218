#include "engine/FileRoutines.h"

#include <memory>
#include <vector>

#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/Process.h"
#include "platform/Sha256.h"
#include "platform/Stream.h"
#include "platform/WinPath.h"

namespace tavora {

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
  // The medium's time, so that two installations of one medium record the same manifest.
  out->SetModifiedTime(in.ModifiedTime());
  return ManifestEntry{dest, size, sum.HexDigest(), RecordableTime(out->ModifiedTime())};
}

void DeleteMatchingFiles(const std::string& folder, const std::string& mask) {
  for (const FindEntry& entry : FindFiles(folder + mask, faAnyFile)) {
    if (entry.attributes & faDirectory) continue;
    DeleteFile(folder + entry.name);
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
