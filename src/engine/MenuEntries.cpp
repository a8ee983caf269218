#include "engine/MenuEntries.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

#include "engine/Shortcuts.h"
#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/PeIcon.h"
#include "platform/Sha256.h"
#include "platform/WinPath.h"

namespace fs = std::filesystem;

namespace tavora {

namespace {

std::atomic<bool> g_make_menu_entries{true};

// A program file larger than this is not read for its icon.
constexpr uintmax_t kMaxIconSource = 64u << 20;

std::string DigestOf(const std::string& text) {
  Sha256 sha;
  sha.Update(text.data(), text.size());
  return sha.HexDigest();
}

// The Windows path's components after base (both compared without regard to case), without
// the link's ".lnk"; empty when path does not lie below base, or when a component could lead
// elsewhere on the host ("." or "..", a "/" or NUL): the entries' folders stay below their places.
std::vector<std::string> RelativeParts(const std::string& path, const std::string& base) {
  if (base.empty() || path.size() <= base.size()) return {};
  if (winpath::ToUpper(path.substr(0, base.size())) != winpath::ToUpper(base)) return {};
  std::string rest = path.substr(base.size());
  if (winpath::ToUpper(rest).ends_with(".LNK")) rest.resize(rest.size() - 4);
  std::vector<std::string> parts;
  std::string part;
  for (char c : rest) {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  for (const std::string& p : parts)
    if (p == "." || p == ".." || p.find_first_of(std::string("/\0", 2)) != std::string::npos) return {};
  return parts;
}

// A value of a desktop entry key: UTF-8, with the string escapes for line breaks, tabs and \.
std::string EntryValue(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::string XmlText(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The host name of each Windows name (Windows-1252 to UTF-8, as Wine keeps names).
std::string HostName(const std::string& ansi) {
  return HostNameOf(ansi);
}

// Wine's name of a program's icon: the CRC-16 of its full Windows path (in UTF-16), its name
// without extension and the icon's index, "1A2B_orrery.0".
std::string IconName(const std::string& program) {
  unsigned crc = 0;
  for (char16_t c : AnsiToUtf16(program)) {
    unsigned unit = c;
    for (int bit = 0; bit < 16; ++bit, unit >>= 1) {
      const bool odd = ((unit ^ crc) & 1) != 0;
      crc >>= 1;
      if (odd) crc ^= 0xa001;
    }
  }
  std::string name = winpath::NamePart(program);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  static const char kHex[] = "0123456789ABCDEF";
  std::string id;
  for (int shift = 12; shift >= 0; shift -= 4) id += kHex[(crc >> shift) & 0xf];
  return id + "_" + HostNameOf(name) + ".0";
}

bool Under(const fs::path& path, const fs::path& base) {
  if (base.empty()) return false;
  const fs::path p = path.lexically_normal(), b = (base / "").lexically_normal();
  const std::string ps = p.string(), bs = b.string();
  return ps.size() > bs.size() && ps.compare(0, bs.size(), bs) == 0;
}

class Writer {
 public:
  Writer(MenuEntryReport& report, const DesktopPlaces& places) : report_(report), places_(places) {}

  // Makes folder and its missing parents; records those made, deepest first.
  bool MakeFolder(const fs::path& folder) {
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path f = folder; !f.empty() && !fs::exists(f, ec); f = f.parent_path()) {
      missing.push_back(f);
      if (f == f.parent_path()) break;
    }
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) {
      report_.Problems.push_back(folder.string() + ": the folder cannot be made");
      return false;
    }
    // Only the folders of the menus are the run's to remove again, not the places themselves.
    for (const fs::path& f : missing)
      if (Under(f, places_.DataHome) || Under(f, places_.ConfigHome)) report_.Folders.push_back(f.string());
    return true;
  }

  // Writes text to path through a temporary file beside it (a link at path is replaced, not
  // followed) and records it.
  bool Write(const fs::path& path, const std::string& text, bool executable = false) {
    if (!MakeFolder(path.parent_path())) return false;
    const fs::path temporary = path.parent_path() / ("." + path.filename().string() + ".tavora-new");
    std::error_code ec;
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << text;
      if (!out.flush()) {
        fs::remove(temporary, ec);
        report_.Problems.push_back(path.string() + ": cannot be written");
        return false;
      }
    }
    ::chmod(temporary.c_str(), executable ? 0755 : 0644);
    fs::rename(temporary, path, ec);
    if (ec) {
      fs::remove(temporary, ec);
      report_.Problems.push_back(path.string() + ": cannot be written");
      return false;
    }
    // Written twice (two Desktop links of one name): one record, of what stands there now.
    for (MenuFile& file : report_.Files)
      if (file.Path == path.string()) {
        file.Sha256 = DigestOf(text);
        return true;
      }
    report_.Files.push_back({path.string(), DigestOf(text)});
    return true;
  }

 private:
  MenuEntryReport& report_;
  const DesktopPlaces& places_;
};

std::string ProgramEntry(const std::string& name, const std::string& exec, const fs::path& path,
                         const std::string& icon, const std::string& wm_class) {
  std::string text = "[Desktop Entry]\n";
  text += "Name=" + EntryValue(AnsiToUtf8(name)) + "\n";
  text += "Exec=" + exec + "\n";
  text += "Type=Application\n";
  text += "StartupNotify=true\n";
  if (!path.empty()) text += "Path=" + EntryValue(path.string()) + "\n";
  if (!icon.empty()) text += "Icon=" + EntryValue(icon) + "\n";
  if (!wm_class.empty()) text += "StartupWMClass=" + EntryValue(AnsiToUtf8(wm_class)) + "\n";
  return text;
}

std::string WineExec(const std::string& windows_path) {
  const fs::path prefix = Environment::Current().Root();
  std::error_code ec;
  const fs::path absolute = fs::absolute(prefix, ec);
  return "env " + DesktopExecArgument("WINEPREFIX=" + (ec ? prefix : absolute).lexically_normal().string()) +
         " wine " + DesktopExecArgument(AnsiToUtf8(windows_path));
}

// The real folder of path's parent: symbolic links resolved, so that a place is compared as
// the file system sees it.
fs::path RealParent(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path.parent_path(), ec);
  return ec ? fs::path() : real / path.filename();
}

fs::path RealFolder(const fs::path& folder) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(folder, ec);
  return ec ? folder : real;
}

}  // namespace

DesktopPlaces DesktopPlaces::FromEnvironment() {
  DesktopPlaces places;
  const char* home = std::getenv("HOME");
  const bool have_home = home != nullptr && *home == '/';
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/')
    places.DataHome = data;
  else if (have_home)
    places.DataHome = fs::path(home) / ".local" / "share";
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
    places.ConfigHome = config;
  else if (have_home)
    places.ConfigHome = fs::path(home) / ".config";
  return places;
}

void SetMakeMenuEntries(bool make) {
  g_make_menu_entries = make;
}
bool MakeMenuEntriesEnabled() {
  return g_make_menu_entries;
}

std::string DesktopExecArgument(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    switch (c) {
      case '\\': out += "\\\\\\\\"; break;
      case '"':
      case '`':
      case '$': out += "\\\\" + std::string(1, c); break;
      case '%': out += "%%"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

MenuEntryReport MakeMenuEntries(const std::vector<std::string>& links, const std::string& program,
                                const std::string& working_dir, const DesktopPlaces& places) {
  MenuEntryReport report;
  const Environment& env = Environment::Current();
  if (!g_make_menu_entries || !env.IsWinePrefix() || places.DataHome.empty() || places.ConfigHome.empty())
    return report;
  Writer writer(report, places);
  const std::string start_menu = GetShellFolder(sfStartMenu);
  const std::string desktop = GetShellFolder(sfDesktop);
  const fs::path path = working_dir.empty() ? fs::path() : env.HostPath(working_dir);
  // Wine's window class of the program: its file name in lower case.
  std::string wm_class = winpath::NamePart(program);
  for (char& c : wm_class)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');

  // The program's icon, once for all its entries: each size of its first icon group as
  // icons/hicolor/WxH/apps/NAME.png, as Wine writes them; none for a program without one.
  std::optional<std::string> icon;
  auto program_icon = [&]() -> std::string {
    if (icon) return *icon;
    icon = std::string();
    const fs::path file = env.HostPath(program);
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec || size > kMaxIconSource || !fs::is_regular_file(file, ec)) return *icon;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = IconName(program);
    for (const IconImage& image : BestImagePerSize(ExtractIconGroup(bytes))) {
      const std::string size_name = std::to_string(image.Width) + "x" + std::to_string(image.Height);
      if (writer.Write(places.DataHome / "icons" / "hicolor" / size_name / "apps" / (name + ".png"),
                       image.Png))
        icon = name;
    }
    return *icon;
  };

  for (const std::string& link : links) {
    if (std::vector<std::string> parts = RelativeParts(link, start_menu); !parts.empty()) {
      // START MENU\A\B\Name.lnk: applications/wine/A/B/Name.desktop, its folders' .directory
      // files, and the menu file that places it.
      std::vector<std::string> host_parts;
      for (const std::string& part : parts) host_parts.push_back(HostName(part));
      fs::path entry = places.DataHome / "applications" / "wine";
      for (const std::string& part : host_parts) entry /= part;
      entry += ".desktop";
      if (!writer.Write(entry, ProgramEntry(parts.back(), WineExec(link), path, program_icon(), wm_class)))
        continue;

      const fs::path directories = places.DataHome / "desktop-directories";
      std::string menu =
          "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
          "\"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
          "<Menu>\n  <Name>Applications</Name>\n";
      std::vector<std::string> chain{"wine"};
      chain.insert(chain.end(), host_parts.begin(), host_parts.end() - 1);
      // Wine's names: the path below applications joined with "-", the outermost menu (and
      // its .directory file) with "wine-" before it.
      std::string path_id;
      for (size_t i = 0; i < chain.size(); ++i) {
        path_id += (i == 0 ? "" : "-") + chain[i];
        const std::string id = (i == 0 ? "wine-" : "") + path_id;
        menu += "  <Menu>\n    <Name>" + XmlText(id) + "</Name>\n    <Directory>" + XmlText(id) +
                ".directory</Directory>\n";
        const fs::path directory = directories / (id + ".directory");
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(directory, ec))) {
          const std::string text =
              i == 0 ? "[Desktop Entry]\nType=Directory\nName=Wine\nIcon=wine\n"
                     : "[Desktop Entry]\nType=Directory\nName=" + EntryValue(chain[i]) + "\nIcon=folder\n";
          writer.Write(directory, text);
        }
      }
      const std::string file_id = path_id + "-" + host_parts.back() + ".desktop";
      menu += "    <Include>\n      <Filename>" + XmlText(file_id) + "</Filename>\n    </Include>\n";
      for (size_t i = 0; i < chain.size(); ++i) menu += "  </Menu>\n";
      menu += "</Menu>\n";
      writer.Write(
          places.ConfigHome / "menus" / "applications-merged" / (path_id + "-" + host_parts.back() + ".menu"),
          menu);
    } else if (std::vector<std::string> on_desktop = RelativeParts(link, desktop); !on_desktop.empty()) {
      // DESKTOP\...\Name.lnk: Name.desktop in the Desktop folder itself, starting the program.
      const fs::path folder = env.HostPath(desktop);
      writer.Write(folder / (HostName(on_desktop.back()) + ".desktop"),
                   ProgramEntry(on_desktop.back(), WineExec(program), path, program_icon(), wm_class), true);
    }
  }
  return report;
}

MenuRemoval RemoveMenuEntries(const std::vector<MenuFile>& files, const std::vector<std::string>& folders,
                              const DesktopPlaces& places, bool dry_run) {
  MenuRemoval result;
  if (files.empty() && folders.empty()) return result;
  const fs::path data = RealFolder(places.DataHome), config = RealFolder(places.ConfigHome);
  const fs::path applications = data / "applications" / "wine";
  const fs::path directories = data / "desktop-directories";
  const fs::path menus = config / "menus" / "applications-merged";
  const fs::path icons = data / "icons" / "hicolor";
  fs::path desktop;
  if (Environment::Current().IsWinePrefix()) {
    try {
      desktop = RealFolder(Environment::Current().HostPath(GetShellFolder(sfDesktop)));
    } catch (const std::exception&) {
      // A damaged hive names no Desktop: no Desktop entry is vouched for.
    }
  }
  // Which place a file may lie in, by its suffix; the Desktop folder only directly.
  auto allowed = [&](const fs::path& real) {
    const std::string ext = real.extension().string();
    if (places.DataHome.empty() || places.ConfigHome.empty()) return false;
    if (ext == ".desktop")
      return Under(real, applications) || (!desktop.empty() && real.parent_path() == desktop);
    if (ext == ".directory")
      return real.parent_path() == directories && real.filename().string().starts_with("wine-");
    if (ext == ".menu") return real.parent_path() == menus && real.filename().string().starts_with("wine-");
    if (ext == ".png") return real.parent_path().filename() == "apps" && Under(real, icons);
    return false;
  };
  auto holds = [](const fs::path& real, const std::string& digest) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(real, ec))) return false;
    std::ifstream in(real, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return in.good() || in.eof() ? DigestOf(text) == digest : false;
  };
  std::vector<std::pair<fs::path, std::string>> directory_files;
  std::vector<std::string> removed_menus;
  auto remove_file = [&](const fs::path& real) {
    std::error_code ec;
    if (!dry_run && !fs::remove(real, ec)) {
      result.Problems.push_back("not removed: " + AnsiOfHostText(real.string()));
      return false;
    }
    result.Removed.push_back(real.string());
    return true;
  };
  for (const MenuFile& file : files) {
    const fs::path real = RealParent(fs::path(file.Path).lexically_normal());
    std::error_code ec;
    if (real.empty() || !fs::exists(fs::symlink_status(real, ec))) continue;  // gone already
    if (!allowed(real)) {
      result.Problems.push_back("left: " + AnsiOfHostText(file.Path) + " (not a menu entry's place)");
      continue;
    }
    if (!holds(real, file.Sha256)) {
      result.Problems.push_back("left: " + AnsiOfHostText(file.Path) + " (changed since it was written)");
      continue;
    }
    if (real.extension() == ".directory") {
      directory_files.push_back({real, file.Sha256});
      continue;
    }
    if (remove_file(real) && real.extension() == ".menu") removed_menus.push_back(real.string());
  }
  // A folder's .directory file stays while a menu file (ours or Wine's) still names it.
  for (const auto& [real, digest] : directory_files) {
    const std::string tag = "<Directory>" + XmlText(real.filename().string()) + "</Directory>";
    bool used = false;
    std::error_code ec;
    for (fs::directory_iterator it(menus, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() != ".menu") continue;
      if (dry_run &&
          std::find(removed_menus.begin(), removed_menus.end(), it->path().string()) != removed_menus.end())
        continue;
      std::ifstream in(it->path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (text.find(tag) != std::string::npos) {
        used = true;
        break;
      }
    }
    if (!used) remove_file(real);
  }
  // The folders the run made, when empty; never a folder outside the places.
  for (const std::string& folder : folders) {
    const fs::path real = RealFolder(fs::path(folder).lexically_normal());
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(real, ec))) continue;
    const fs::path apps_root = data / "applications";
    const bool ours = real == apps_root || Under(real, apps_root) || real == directories ||
                      real == data / "icons" || Under(real, data / "icons") ||
                      ((real == menus || Under(menus, real)) && Under(real, config));
    if (!ours) {
      result.Problems.push_back("left: " + AnsiOfHostText(folder) + " (not a menu entry's place)");
      continue;
    }
    if (dry_run) continue;
    if (fs::is_empty(real, ec) && fs::remove(real, ec)) result.Removed.push_back(real.string());
  }
  return result;
}

}  // namespace tavora
