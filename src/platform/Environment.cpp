#include "platform/Environment.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Ansi.h"
#include "platform/FolderNames.h"
#include "platform/PlatformError.h"
#include "platform/Registry.h"
#include "platform/ShellFolders.h"
#include "platform/WinPath.h"

namespace fs = std::filesystem;

namespace tavora {

namespace {
std::unique_ptr<Environment>& Slot() {
  static std::unique_ptr<Environment> env;
  return env;
}

// Writes the "Shell Folders" values of a fresh environment and creates their folders, with the
// Quick Launch folder that links go to without a lookup. Without these values a link would land
// at the root of the drive.
void CreateShellFolders(const Environment& env) {
  const std::string windows = env.WindowsDir() + "\\";
  UpdateHive(Hive::CurrentUser, [&](RegistryKey& root) {
    RegistryKey& key = root.Create(kShellFoldersKey);
    for (const ShellFolder& folder : kShellFolders)
      key.SetValue(RegistryValue::MakeString(folder.value_name, windows + std::string(folder.fallback)));
    return true;
  });
  std::error_code ec;
  fs::path host_windows = env.Root() / "drive_c" / "WINDOWS";
  for (const ShellFolder& folder : kShellFolders) {
    std::string relative(folder.fallback);
    for (char& c : relative)
      if (c == '\\') c = '/';
    fs::create_directories(host_windows / relative, ec);
  }
  fs::create_directories(host_windows / "Application Data/Microsoft/Internet Explorer/Quick Launch", ec);
}
}  // namespace

fs::path Environment::DefaultRoot() {
  if (const char* r = std::getenv("TAVORA_ROOT"); r && *r) return fs::path(r);
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "tavora";
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / ".local/share/tavora";
  return fs::current_path() / ".tavora";
}

fs::path Environment::RootOfProgram(const fs::path& program) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(fs::absolute(program, ec), ec);
  if (ec) return {};
  // The innermost drive_c wins: a root kept inside another root's drive C: is its own.
  for (fs::path folder = real.parent_path(); folder.has_relative_path(); folder = folder.parent_path()) {
    if (folder.filename() != "drive_c") continue;
    const fs::path root = folder.parent_path();
    if (LooksLikeWinePrefix(root) || fs::is_directory(root / "registry", ec)) return root;
  }
  return {};
}

Environment::Environment(fs::path root) : root_(std::move(root)), wine_prefix_(LooksLikeWinePrefix(root_)) {}

bool Environment::LooksLikeWinePrefix(const fs::path& root) {
  static constexpr std::string_view kSignature = "WINE REGISTRY Version 2";
  std::ifstream in(root / "system.reg", std::ios::binary);
  std::string head(kSignature.size(), '\0');
  return in && in.read(head.data(), static_cast<std::streamsize>(head.size())) && head == kSignature;
}

Environment& Environment::Use(const fs::path& root, bool create) {
  std::error_code ec;
  fs::path abs = fs::absolute(root, ec);
  if (ec) abs = root;
  const bool wine_prefix = LooksLikeWinePrefix(abs);
  const bool fresh_user_hive =
      create && !wine_prefix && !fs::exists(abs / "registry" / "HKEY_CURRENT_USER.reg", ec);
  // A Wine prefix is Wine's to lay out; our own root gets its folders on first use, unless a
  // command only reads and must leave a missing root missing.
  if (create && !wine_prefix) {
    for (const fs::path& dir : {abs / "drive_c" / "WINDOWS" / "Temp", abs / "registry"}) {
      fs::create_directories(dir, ec);
      if (ec)
        throw PlatformError("Unable to create directory " + AnsiOfHostText(dir.native()), ec.message(),
                            ec.value());
    }
  }
  auto env = std::unique_ptr<Environment>(new Environment(fs::weakly_canonical(abs)));
  env->current_dir_ = env->WinPathOfHost(fs::current_path(ec));
  if (ec) env->current_dir_ = "C:\\";
  Slot() = std::move(env);
  if (fresh_user_hive) CreateShellFolders(*Slot());
  return *Slot();
}

Environment& Environment::Current() {
  if (!Slot()) Use(DefaultRoot());
  return *Slot();
}

fs::path Environment::DriveFolder(char drive) const {
  char d = winpath::FoldCase(drive);
  if (d == 'c') return root_ / "drive_c";
  std::error_code ec;
  if (wine_prefix_) {
    if (d < 'a' || d > 'z') return {};
    fs::path link = root_ / "dosdevices" / std::string{d, ':'};
    fs::path target = fs::canonical(link, ec);
    return !ec && fs::is_directory(target, ec) ? target : fs::path();
  }
  if (d == 'z') return fs::path("/");
  fs::path p = root_ / (std::string("drive_") + d);
  return fs::is_directory(p, ec) ? p : fs::path();
}

bool Environment::DriveMapsOutsideRoot(char drive) const {
  const fs::path folder = DriveFolder(drive);
  if (folder.empty()) return true;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(root_, ec);
  const fs::path target = fs::weakly_canonical(folder, ec);
  if (ec) return true;
  const fs::path rel = target.lexically_relative(root);
  return rel.empty() || rel.native().starts_with("..");
}

fs::path Environment::HiveFile(Hive hive) const {
  if (wine_prefix_) return root_ / (hive == Hive::LocalMachine ? "system.reg" : "user.reg");
  return root_ / "registry" /
         (hive == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE.reg" : "HKEY_CURRENT_USER.reg");
}

std::string Environment::FullPath(std::string_view path) const {
  return winpath::FullPath(path, current_dir_);
}

bool Environment::SetCurrentDir(std::string_view path) {
  if (path.empty()) return false;
  std::string full;
  try {
    full = FullPath(path);
  } catch (const PlatformError&) {
    return false;
  }
  std::error_code ec;
  if (!fs::is_directory(HostPath(full), ec)) return false;
  current_dir_ = full;
  return true;
}

fs::path Environment::HostPath(std::string_view path) const {
  winpath::Parsed parsed = winpath::Parse(FullPath(path));
  fs::path host = DriveFolder(parsed.drive);
  if (host.empty()) throw PlatformError(std::string("Drive ") + parsed.drive + ": is not mapped");
  // Each Windows name is kept on the host as its UTF-8 spelling (HostNameOf).
  std::vector<std::string> host_parts;
  host_parts.reserve(parsed.parts.size());
  for (const std::string& part : parsed.parts) host_parts.push_back(HostNameOf(part));
  // Most paths are spelled as on disk up to their folder: the longest prefix that exists with
  // the exact spelling is found from the end (one lstat for an existing file, two for a new file
  // in an existing folder) instead of one lstat per component from the root. A prefix that
  // exists exactly is what the component-wise lookup below would pick, exact match first.
  size_t exact_parts = 0;
  size_t missing_from = parsed.parts.size() + 1;  // the shortest prefix probed and not found
  {
    std::string probe = host.native();
    std::vector<size_t> ends;
    ends.reserve(parsed.parts.size());
    for (const std::string& part : host_parts) {
      if (probe.empty() || probe.back() != '/') probe += '/';
      probe += part;
      ends.push_back(probe.size());
    }
    for (size_t n = parsed.parts.size(); n > 0; --n) {
      struct stat st {};
      probe.resize(ends[n - 1]);
      if (::lstat(probe.c_str(), &st) == 0) {
        exact_parts = n;
        break;
      }
      if (errno != ENOENT) break;  // a file on the way, no access: the lookup below decides
      missing_from = n;
      if (n == parsed.parts.size()) {
        // The last name is not there as spelled: the folder's lookup of it looks at the folder
        // as spelled too, and when that is one, the answer is complete (a new file in an
        // existing folder costs one lstat and the lookup).
        probe.resize(n == 1 ? host.native().size() : ends[n - 2]);
        bool folder_is_one = false;
        std::optional<std::string> name =
            foldernames::FindNoCase(n == 1 ? host : fs::path(probe), parsed.parts[n - 1], &folder_is_one);
        if (folder_is_one) {
          fs::path found = n == 1 ? host : fs::path(probe);
          return found / (name ? *name : host_parts[n - 1]);
        }
      }
    }
  }
  for (size_t i = 0; i < exact_parts; ++i) host /= host_parts[i];
  bool exists = true;
  for (size_t i = exact_parts; i < parsed.parts.size(); ++i) {
    const std::string& part = parsed.parts[i];
    if (exists) {
      std::error_code ec;
      fs::path exact = host / host_parts[i];
      // The component right after the exact prefix was just probed: not there as spelled.
      const bool probed = i == exact_parts && missing_from == exact_parts + 1;
      if (!probed && fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) {
        host = exact;
        continue;
      }
      if (std::optional<std::string> name = foldernames::FindNoCase(host, part)) {
        host /= *name;
        continue;
      }
      exists = false;
    }
    host /= host_parts[i];
  }
  return host;
}

std::string Environment::WinPathOfHost(const fs::path& host) const {
  std::error_code ec;
  fs::path canon = fs::weakly_canonical(fs::absolute(host, ec), ec);
  auto relative_under = [&](const fs::path& base, std::string& out) {
    auto rel = canon.lexically_relative(base);
    if (rel.empty() || rel.native().starts_with("..")) return false;
    out.clear();
    for (const auto& part : rel) {
      if (part == ".") continue;
      if (!out.empty()) out += '\\';
      out += WindowsNameOf(part.native());
    }
    return true;
  };
  std::string rel;
  if (wine_prefix_) {
    // The drive whose folder holds the path most closely (C: before Z: = "/").
    std::string best;
    size_t best_depth = 0;
    for (char d = 'a'; d <= 'z'; ++d) {
      fs::path base = DriveFolder(d);
      size_t depth = static_cast<size_t>(std::distance(base.begin(), base.end()));
      if (!base.empty() && (best.empty() || depth > best_depth) && relative_under(base, rel)) {
        best = std::string{static_cast<char>(d - 'a' + 'A'), ':', '\\'} + rel;
        best_depth = depth;
      }
    }
    if (!best.empty()) return best;
  }
  for (fs::directory_iterator it(root_, ec), end; !wine_prefix_ && !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() == 7 && name.starts_with("drive_") && name[6] >= 'a' && name[6] <= 'z' &&
        relative_under(fs::weakly_canonical(it->path()), rel))
      return std::string{static_cast<char>(name[6] - 'a' + 'A'), ':', '\\'} + rel;
  }
  relative_under(fs::path("/"), rel);
  return "Z:\\" + rel;
}

}  // namespace tavora
