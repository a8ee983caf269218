#include "engine/UninstallRegistration.h"

#include "engine/InstallPageView.h"
#include "platform/PlatformError.h"
#include "platform/Registry.h"

namespace tavora {

namespace {

bool CannotStandInKeyName(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return c == '\\' || byte < 0x20 || byte == 0x7F;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Whether text holds "%" and two hex digits at at.
bool EscapeAt(const std::string& text, size_t at) {
  return text[at] == '%' && at + 2 < text.size() && HexValue(text[at + 1]) >= 0 &&
         HexValue(text[at + 2]) >= 0;
}

bool HoldsEscape(const std::string& text) {
  for (size_t at = 0; at < text.size(); ++at)
    if (EscapeAt(text, at)) return true;
  return false;
}

}  // namespace

std::string UninstallKeyName(const std::string& title) {
  bool plain = !HoldsEscape(title);
  for (char c : title) plain = plain && !CannotStandInKeyName(c);
  if (plain) return title;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (char c : title) {
    if (CannotStandInKeyName(c) || c == '%') {
      const auto byte = static_cast<unsigned char>(c);
      name += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    } else {
      name += c;
    }
  }
  return name;
}

std::string UninstallKeyTitle(const std::string& key_name) {
  if (!HoldsEscape(key_name)) return key_name;
  std::string title;
  for (size_t at = 0; at < key_name.size(); ++at) {
    if (EscapeAt(key_name, at)) {
      title += static_cast<char>(HexValue(key_name[at + 1]) * 16 + HexValue(key_name[at + 2]));
      at += 2;
    } else {
      title += key_name[at];
    }
  }
  return title;
}

std::string UninstallKeyPath(const std::string& title) {
  return kUninstallKeyPrefix + UninstallKeyName(title);
}

bool RegisterUninstaller(const std::string& install_dir, const std::string& title, InstallPageView& view,
                         std::string* why) {
  view.SetLabel2Caption("Creating Uninstaller");
  view.ProcessMessages();
  if (title.empty()) return true;
  TRegistry reg(Hive::LocalMachine);
  const std::string key = std::string("\\").append(UninstallKeyPath(title));
  try {
    if (!reg.OpenKey(key, true)) {
      if (why) *why = "Cannot create the key HKEY_LOCAL_MACHINE" + key;
      return false;
    }
  } catch (const PlatformError& e) {
    // No rights on the key, or a damaged hive: the files are in place, the caller says the rest.
    if (why) *why = e.what();
    return false;
  }
  reg.WriteString("DisplayName", title);
  reg.WriteString("UninstallString", install_dir + "setup.exe " + title);
  reg.CloseKey();
  return true;
}

bool DeleteUninstallRegistration(const std::string& title, std::string* why) {
  if (title.empty()) return true;
  const std::string key = std::string("\\").append(UninstallKeyPath(title));
  try {
    TRegistry reg(Hive::LocalMachine);
    reg.DeleteKey(key);
    if (!reg.KeyExists(key)) return true;
    if (why) *why = "the key is still there";
    return false;
  } catch (const PlatformError& e) {
    if (why) *why = e.what();
    return false;
  }
}

std::string RegisteredUninstallFolder(const std::string& title) {
  if (title.empty()) return {};
  TRegistry registry(Hive::LocalMachine);
  std::string command;
  if (registry.OpenKeyReadOnly(std::string("\\").append(UninstallKeyPath(title))))
    command = registry.ReadString("UninstallString");
  // The title after the program is data and may hold "\", "/" or ":" of its own: the folder is
  // cut from what stands before it, at the last "\" or ":" as Windows cuts ("/" is a character
  // of a title such as "AC/DC", not a separator there).
  if (command.size() > title.size() && command.ends_with(title) &&
      command[command.size() - title.size() - 1] == ' ')
    command.resize(command.size() - title.size() - 1);
  const size_t cut = command.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : command.substr(0, cut + 1);
}

}  // namespace tavora
