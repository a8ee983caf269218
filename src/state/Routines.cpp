/*
 * Provides helpers for the Windows folder and for cutting delimited text.
 */
#include "state/Routines.h"

#include "platform/Files.h"

namespace tavora {

std::string GetWindowsDir() {
  std::string dir = GetWindowsDirectory();
  // The size test keeps a drive root whole: "C:\" stays as it is, while "C:\WINDOWS\" becomes
  // "C:\WINDOWS".
  if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  return dir;
}

std::string WindowsRoot() {
  return GetWindowsDir().substr(0, 3);
}

void CutFirstToken(std::string& text, char delimiter, std::string& token) {
  auto pos = text.find(delimiter);
  if (pos == std::string::npos) {
    token = std::move(text);
    text.clear();
    return;
  }
  token = text.substr(0, pos);
  // pos + 1 drops the delimiter itself: "a,b,c" cut at ',' gives token "a" and leaves "b,c".
  text.erase(0, pos + 1);
}

void CutLastToken(std::string& text, char delimiter, std::string& tail) {
  auto pos = text.rfind(delimiter);
  if (pos == std::string::npos) {
    tail = std::move(text);
    text.clear();
    return;
  }
  tail = text.substr(pos + 1);
  text.erase(pos);
}

}  // namespace tavora
