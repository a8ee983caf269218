// tavora pack: builds a distribution medium (disk.001, disk.002, ... with install.cfg,
// finstall.cfg and setup.exe beside the first) from a package folder.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>

#include "archive/ArchiveWriter.h"
#include "archive/MediumChecksums.h"
#include "archive/VolumeSetWriter.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/ProfileFile.h"
#include "platform/Stream.h"
#include "platform/WinPath.h"
#include "state/Routines.h"
#include "tools/Command.h"
#include "tools/DistPaths.h"
#include "tools/ProgressBar.h"

namespace fs = std::filesystem;

namespace tavora::tools {
namespace {

struct PackOptions {
  std::string package_dir;
  std::string out_dir;
  int32_t segment_size = 1440000;
  std::string method = "lh5";
  int32_t key = 0;
  std::string setup_path;
  bool no_setup = false;
};

// One archive of the set: the files of one destination folder chain.
struct PlannedArchive {
  std::string templ;
  std::vector<std::string> names;
};

TCompressionMethod MethodOfName(const std::string& name) {
  static const std::map<std::string, TCompressionMethod> methods = {
      {"lh5", coLZH5}, {"lzh", coLZH}, {"rle", coRLE}, {"none", coNone}};
  auto it = methods.find(name);
  if (it == methods.end()) throw UsageError("--method must be one of lh5, lzh, rle, none");
  return it->second;
}

std::vector<std::string> ReadLines(const std::string& winpath) {
  TFileStream file(winpath, fmOpenRead | fmShareDenyWrite);
  std::string text(static_cast<size_t>(file.Size()), '\0');
  file.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// The folder tokens of a finstall.cfg line and its file part, cut the way the setup cuts them.
void SplitInstallLine(std::string line, std::vector<std::string>& tokens, std::string& file_part) {
  std::string token;
  while (line.find('\t') != std::string::npos) {
    CutFirstToken(line, '\t', token);
    tokens.push_back(token);
  }
  while (line.find(',') != std::string::npos) {
    CutFirstToken(line, ',', token);
    tokens.push_back(token);
  }
  file_part = line;
}

fs::path DefaultSetupPath() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return (self.parent_path() / ".." / "setup" / "setup").lexically_normal();
}

// disk.001, disk.1000, ... left by an earlier pack into the same folder.
bool IsSegmentName(const std::string& name) {
  if (name.size() < 8 || !winpath::EqualNoCase(name.substr(0, 5), "disk.")) return false;
  return std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void RemoveOldSegments(const fs::path& out) {
  for (const auto& entry : fs::directory_iterator(out))
    if (entry.is_regular_file() && IsSegmentName(entry.path().filename().string())) fs::remove(entry.path());
}

// What disk.sha256 records: every segment, then every stored file from its source.
template <typename Plan>
std::vector<ChecksumSource> PackChecksumSources(const std::vector<std::string>& segments, const Plan& plan,
                                                const std::string& pkg_dir) {
  std::vector<ChecksumSource> sources;
  for (const std::string& s : segments) sources.push_back({winpath::NamePart(s), s});
  for (size_t a = 0; a < plan.size(); ++a)
    for (const std::string& name : plan[a].names) sources.push_back({StoredFileKey(a, name), pkg_dir + name});
  return sources;
}

void RunPack(const PackOptions& o) {
  const TCompressionMethod method = MethodOfName(o.method);
  if (o.segment_size < 16384) throw UsageError("--segment-size must be at least 16384");
  if (!fs::is_directory(o.package_dir))
    throw std::runtime_error("Package folder not found: " + o.package_dir);

  fs::path setup_host;
  if (!o.no_setup) {
    setup_host = o.setup_path.empty() ? DefaultSetupPath() : fs::path(o.setup_path);
    if (setup_host.empty() || !fs::is_regular_file(setup_host))
      throw std::runtime_error(
          "The setup program was not found at " + setup_host.string() +
          ": build the setup target, name it with --setup PATH, or pack with --no-setup");
  }

  const std::string pkg = WinPathOfHostArg(o.package_dir);
  const std::string pkg_dir = winpath::WithTrailingBackslash(pkg);
  const std::string install_cfg = pkg_dir + "install.cfg";
  const std::string finstall_cfg = pkg_dir + "finstall.cfg";
  if (!FileExists(install_cfg)) throw std::runtime_error("No install.cfg in " + o.package_dir);
  if (!FileExists(finstall_cfg)) throw std::runtime_error("No finstall.cfg in " + o.package_dir);

  // Plan the archives: the setup's own files first, then one archive per destination folder
  // chain, in the order finstall.cfg first names it. A name is packed once: the setup expands
  // every file into one work folder by its name, so a second copy could only replace the first.
  std::vector<PlannedArchive> plan;
  std::map<std::string, size_t> archive_of_chain;
  std::vector<std::string> packed_upper;
  auto add = [&](const std::string& templ, const std::string& name) {
    std::string upper = winpath::ToUpper(name);
    if (std::find(packed_upper.begin(), packed_upper.end(), upper) != packed_upper.end()) return;
    packed_upper.push_back(upper);
    auto [it, inserted] = archive_of_chain.emplace(templ, plan.size());
    if (inserted) plan.push_back({templ, {}});
    plan[it->second].names.push_back(name);
  };

  const std::vector<std::string> lines = ReadLines(finstall_cfg);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    std::vector<std::string> tokens;
    std::string file_part;
    SplitInstallLine(lines[i], tokens, file_part);
    const std::string name = winpath::NamePart(file_part);
    if (name.empty()) continue;  // a folder to create, no file
    if (!FileExists(pkg_dir + name))
      throw std::runtime_error("finstall.cfg line " + std::to_string(i + 1) + " (\"" + lines[i] +
                               "\"): " + name + " is not in " + o.package_dir);
    std::string chain;
    for (const std::string& token : tokens) chain += token + "\\";
    add(chain + "*.*", name);
  }

  std::vector<std::string> setup_files;
  if (FileExists(pkg_dir + "license.txt")) setup_files.push_back("license.txt");
  TIniFile ini(install_cfg);
  for (const char* key : {"Logo File", "BitMap"}) {
    std::string name = winpath::NamePart(ini.ReadString("Setup Screen", key, ""));
    if (name.empty()) continue;
    if (!FileExists(pkg_dir + name))
      throw std::runtime_error(std::string("install.cfg names ") + key + " " + name + ", which is not in " +
                               o.package_dir);
    setup_files.push_back(name);
  }
  if (!setup_files.empty()) {
    std::vector<PlannedArchive> with_setup{{"*.*", {}}};
    std::vector<std::string> already = packed_upper;
    for (const std::string& name : setup_files)
      if (std::find(already.begin(), already.end(), winpath::ToUpper(name)) == already.end()) {
        with_setup[0].names.push_back(name);
        already.push_back(winpath::ToUpper(name));
      }
    if (!with_setup[0].names.empty()) {
      with_setup.insert(with_setup.end(), plan.begin(), plan.end());
      plan = std::move(with_setup);
    }
  }

  fs::create_directories(o.out_dir);
  RemoveOldSegments(o.out_dir);
  const std::string out = WinPathOfHostArg(o.out_dir);

  // Each archive is built in a scratch file, then copied into the set.
  ScratchFolder scratch;
  ProgressBar bar = ProgressBar::ForTerminal();
  std::vector<std::unique_ptr<TFileStream>> archive_files;
  std::vector<TVolumeArchive> volume;
  size_t total_files = 0, done_files = 0;
  for (const auto& arc : plan) total_files += arc.names.size();
  int64_t expanded_bytes = 0;
  for (size_t a = 0; a < plan.size(); ++a) {
    // The reader stops at the archive's total size, so an empty file stored last would never be
    // expanded: empty files go first.
    std::stable_partition(plan[a].names.begin(), plan[a].names.end(), [&](const std::string& name) {
      return fs::file_size(Environment::Current().HostPath(pkg_dir + name)) == 0;
    });
    archive_files.push_back(std::make_unique<TFileStream>(
        winpath::WithTrailingBackslash(scratch.WinPath()) + "archive" + std::to_string(a) + ".$$$",
        fmCreate));
    TArchiveWriter writer(*archive_files.back(), kMethodIds[method], o.key);
    TArchiveEntryOptions entry;
    entry.Method = method;
    entry.LockType = o.key != 0 ? 2 : 0;
    for (const std::string& name : plan[a].names) {
      bar.Update(static_cast<int64_t>(done_files++), static_cast<int64_t>(total_files), name);
      writer.AddFile(pkg_dir + name, name, entry);
      expanded_bytes += writer.Entries().back().Header.ExpandedSize;
    }
    writer.Finish();
    TVolumeArchive arc;
    arc.Template = plan[a].templ;
    arc.Names = plan[a].names;
    arc.Archive = archive_files.back().get();
    volume.push_back(std::move(arc));
  }
  bar.Finish();

  TVolumeSetOptions set_options;
  set_options.DirectoryMethod = method;
  std::vector<std::string> segments;
  try {
    segments = WriteVolumeSetFiles(out, "disk", o.segment_size, volume, set_options);
    WriteMediumChecksums(out, PackChecksumSources(segments, plan, pkg_dir));
    archive_files.clear();
    auto copy_beside = [&](const fs::path& from, const std::string& name) {
      fs::copy_file(from, fs::path(o.out_dir) / name, fs::copy_options::overwrite_existing);
    };
    copy_beside(Environment::Current().HostPath(install_cfg), "install.cfg");
    copy_beside(Environment::Current().HostPath(finstall_cfg), "finstall.cfg");
    if (!o.no_setup) copy_beside(setup_host, "setup.exe");
  } catch (...) {
    // A set cut short (a full disk, say) must not look like a medium.
    try {
      RemoveOldSegments(fs::path(o.out_dir));
      fs::remove(fs::path(o.out_dir) / kMediumChecksumsName);
    } catch (const std::exception&) {
      // The original failure is the one to report.
    }
    throw;
  }

  int64_t set_bytes = 0;
  for (const std::string& s : segments) set_bytes += fs::file_size(Environment::Current().HostPath(s));
  std::cout << "packed " << total_files << " files (" << expanded_bytes << " bytes) in " << plan.size()
            << " archives into " << segments.size() << " segments (" << set_bytes << " bytes) in "
            << o.out_dir << "\n";
  for (const auto& arc : plan) std::cout << "  " << arc.templ << ": " << arc.names.size() << " files\n";
  if (o.no_setup) std::cout << "no setup.exe copied (--no-setup)\n";
}

void InstallPack(CLI::App& app) {
  auto* cmd = app.add_subcommand(
      "pack",
      "Build a distribution medium from a package folder: every file finstall.cfg names, license.txt, the "
      "logo and the background bitmap go into disk.001, disk.002, ...; install.cfg, finstall.cfg and the "
      "setup "
      "program (as setup.exe) are copied beside them");
  static PackOptions o;
  cmd->add_option("PACKAGE_DIR", o.package_dir, "Package folder with install.cfg, finstall.cfg and the files")
      ->required();
  cmd->add_option("OUT_DIR", o.out_dir, "Folder that receives the medium")->required();
  cmd->add_option("--segment-size", o.segment_size, "Largest segment file in bytes (at least 16384)")
      ->default_val(1440000);
  cmd->add_option("--method", o.method, "Compression method: lh5, lzh, rle or none")->default_val("lh5");
  cmd->add_option("--key", o.key, "Lock every file with this key (0: no lock)")->default_val(0);
  auto* setup =
      cmd->add_option("--setup", o.setup_path,
                      "The setup program to copy as setup.exe (default: the setup built beside tavora)");
  cmd->add_flag("--no-setup", o.no_setup, "Copy no setup program")->excludes(setup);
  cmd->callback([] { RunPack(o); });
}

TAVORA_COMMAND(40, InstallPack);

}  // namespace
}  // namespace tavora::tools
