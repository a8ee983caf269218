#include "engine/FileRoutines.h"

#include <memory>
#include <vector>

#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/Process.h"
#include "platform/Stream.h"
#include "platform/WinPath.h"

namespace tavora {

void CopyFileToFolder(const std::string& source, const std::string& folder) {
  const std::string dest = winpath::WithTrailingBackslash(ExpandFileName(folder)) + winpath::NamePart(source);
  TFileStream in(source, fmOpenRead | fmShareDenyWrite);
  auto out = std::make_unique<TFileStream>(dest, fmCreate);
  std::vector<uint8_t> buffer(8192);
  int32_t n = 0;
  do {
    n = in.Read(buffer.data(), 8192);
    if (out->Write(buffer.data(), n) != n) {
      // A short write (a full disk) would leave a truncated file that looks installed.
      PlatformError failure(FormatMessage("Cannot write file %s", dest), out->WriteFailure(),
                            out->WriteFailureCode());
      out.reset();
      DeleteFile(dest);
      throw failure;
    }
  } while (n == 8192);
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
