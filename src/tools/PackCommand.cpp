// tavora pack: builds a distribution medium (disk.001, disk.002, ... with install.cfg,
// finstall.cfg and setup.exe beside the first) from a package folder.
#include <algorithm>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "archive/ArchiveReadBack.h"
#include "archive/ArchiveWriter.h"
#include "archive/FatImageWriter.h"
#include "archive/MediumChecksums.h"
#include "archive/SegmentFileWriter.h"
#include "archive/VolumeSetWriter.h"
#include "engine/PackPlan.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/SpillStream.h"
#include "platform/Stream.h"
#include "platform/WinPath.h"
#include "platform/WindowStream.h"
#include "tools/Command.h"
#include "tools/DistPaths.h"
#include "tools/Plural.h"
#include "tools/ProgressBar.h"
#include "tools/TextOutput.h"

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
  bool no_verify = false;
  bool floppy_images = false;
  unsigned jobs = 1;
};

TCompressionMethod MethodOfName(const std::string& name) {
  static const std::map<std::string, TCompressionMethod> methods = {
      {"lh5", coLZH5}, {"lzh", coLZH}, {"rle", coRLE}, {"none", coNone}};
  auto it = methods.find(name);
  if (it == methods.end()) throw UsageError("--method must be one of lh5, lzh, rle, none");
  return it->second;
}

// Where the setup program is looked for, beside this tavora: installed (bin/tavora beside
// lib/tavora/setup), then in the build tree (src/tools/tavora beside src/setup/setup).
std::vector<fs::path> SetupCandidates() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path dir = self.parent_path();
  return {(dir / ".." / "lib" / "tavora" / "setup").lexically_normal(),
          (dir / ".." / "setup" / "setup").lexically_normal()};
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

// What disk.sha256 records first: every segment, with the digest taken as it was written. The
// stored files follow, each with the digest taken as it was coded (so no file is read a second
// time for it), in lines made as the files went by.
std::vector<ChecksumSource> SegmentChecksumSources(const std::vector<std::string>& segments,
                                                   const std::vector<std::string>& segment_digests) {
  std::vector<ChecksumSource> sources;
  for (size_t s = 0; s < segments.size(); ++s)
    sources.push_back({winpath::NamePart(segments[s]), segments[s], segment_digests[s]});
  return sources;
}

std::vector<uint8_t> HostFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One image per disk of a packed medium in from: diskN.img holds disk.00N, and disk1.img also
// setup.exe, the configuration and disk.sha256, as a packager puts them on floppies.
void WriteFloppyImages(const fs::path& from, const fs::path& out) {
  std::vector<fs::path> segments;
  for (const auto& entry : fs::directory_iterator(from))
    if (IsSegmentName(entry.path().filename().string())) segments.push_back(entry.path());
  std::sort(segments.begin(), segments.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().string().size() != b.filename().string().size()
               ? a.filename().string().size() < b.filename().string().size()
               : a.filename() < b.filename();
  });
  fs::create_directories(out);
  const uint32_t now = TimeToDosDateTime(std::time(nullptr));
  for (size_t i = 0; i < segments.size(); ++i) {
    std::vector<FatImageFile> files;
    if (i == 0)
      for (const char* name : {"setup.exe", "install.cfg", "finstall.cfg", kMediumChecksumsName})
        if (fs::exists(from / name)) files.push_back({name, HostFileBytes(from / name)});
    files.push_back({segments[i].filename().string(), HostFileBytes(segments[i])});
    const std::vector<uint8_t> image = MakeFloppyImage(files, "DISK" + std::to_string(i + 1), now);
    const fs::path path = out / ("disk" + std::to_string(i + 1) + ".img");
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!file.flush()) throw std::runtime_error("Cannot write " + path.string());
    std::cout << "  " << path.filename().string() << ": "
              << Counted(static_cast<int64_t>(image.size()), "byte") << "\n";
  }
}

void RunPack(const PackOptions& o) {
  if (o.floppy_images) {
    // The medium as it would lie in a folder, then one image per disk of it.
    const ScratchFolder loose;
    PackOptions inner = o;
    inner.out_dir = (loose.Host() / "medium").string();
    inner.floppy_images = false;
    RunPack(inner);
    std::cout << "floppy images in " << o.out_dir << ":\n";
    WriteFloppyImages(inner.out_dir, o.out_dir);
    return;
  }
  const TCompressionMethod method = MethodOfName(o.method);
  if (o.segment_size < 16384) throw UsageError("--segment-size must be at least 16384");
  if (!fs::is_directory(o.package_dir))
    throw std::runtime_error("Package folder not found: " + ShownArgument(o.package_dir));

  fs::path setup_host;
  if (!o.no_setup) {
    const std::vector<fs::path> candidates =
        o.setup_path.empty() ? SetupCandidates() : std::vector<fs::path>{fs::path(o.setup_path)};
    std::string looked;
    for (const fs::path& candidate : candidates) {
      if (fs::is_regular_file(candidate)) {
        setup_host = candidate;
        break;
      }
      looked += (looked.empty() ? "" : ", ") + candidate.string();
    }
    if (setup_host.empty())
      throw std::runtime_error("The setup program was not found (looked for " + looked +
                               "): install it or build the setup target, name it with --setup PATH, "
                               "or pack with --no-setup");
  }

  const std::string pkg = WinPathOfHostArg(o.package_dir);
  const std::string pkg_dir = winpath::WithTrailingBackslash(pkg);
  const std::string install_cfg = pkg_dir + "install.cfg";
  const std::string finstall_cfg = pkg_dir + "finstall.cfg";
  const TPackPlan plan = PackDistribution(pkg, ShownArgument(o.package_dir));

  fs::create_directories(o.out_dir);
  RemoveOldSegments(o.out_dir);
  const std::string out = WinPathOfHostArg(o.out_dir);

  ProgressBar bar = ProgressBar::ForTerminal();
  const size_t total_files = plan.FileCount();
  size_t done_files = 0;
  int64_t expanded_bytes = 0;
  std::vector<std::string> segments;
  try {
    // Each archive is coded straight into the set, its sizes filled in once it is complete: the
    // segments are written while the files are coded instead of after them.
    SegmentFileWriter set(out, "disk", o.segment_size);
    {
      // The listings are made one archive at a time, from the plan.
      TVolumeSetOptions set_options;
      set_options.DirectoryMethod = method;
      WriteVolumeSetHead(
          set, plan.Archives.size(),
          [&](size_t a) {
            return TVolumeArchive{plan.Archives[a].Template, 0, plan.NamesOf(plan.Archives[a])};
          },
          set_options);
    }
    // The stored files' lines of disk.sha256, in memory up to 256 KB and the rest in a temporary
    // file: nothing is kept per file to the end of the run.
    TSpillStream stored_sums(256 << 10);
    TArchiveEntryOptions entry;
    entry.Method = method;
    entry.LockType = o.key != 0 ? kLockScrambled : kLockNone;
    // The coding threads expand each entry as they code it, so the read-back below only walks
    // the headers instead of expanding the whole archive on one thread.
    entry.ReadBack = !o.no_verify;
    entry.HashSha256 = true;
    // One pool of coding threads goes through the files of all archives in medium order; the
    // archives are written one after another as their entries come in. The coder only codes (its
    // own archive is never used): every archive has the same method and key.
    TMemoryStream coder_sink;
    const TArchiveWriter coder(coder_sink, kMethodIds[method], o.key);
    std::vector<size_t> first_file;  // of each archive in the run of all files, and the end
    for (const auto& arc : plan.Archives) first_file.push_back(arc.First);
    first_file.push_back(total_files);
    auto archive_of = [&](size_t i) {
      return static_cast<size_t>(std::upper_bound(first_file.begin(), first_file.end(), i) -
                                 first_file.begin()) -
             1;
    };
    std::optional<TArchiveWriter> writer;
    int64_t block_at = 0, archive_at = 0;
    CodeInOrder(
        total_files, o.jobs,
        [&](TCompThreadSafety& state, size_t i) {
          return coder.CodeFile(state, pkg_dir + std::string(plan.Source(i)), std::string(plan.Name(i)),
                                entry);
        },
        [&](size_t i, TCodedEntry& coded) {
          const size_t a = archive_of(i);
          if (i == first_file[a]) {
            block_at = set.Position();
            WriteArchiveBlockHeader(set, a, 0, plan.Archives[a].Template);
            archive_at = set.Position();
            writer.emplace(set, kMethodIds[method], o.key);
          }
          const std::string line = ChecksumLine(coded.Sha256, StoredFileKey(a, coded.Name));
          stored_sums.WriteBuffer(line.data(), static_cast<int32_t>(line.size()));
          // The digest is in its line: the writer's list of the archive's entries, kept for the
          // read-back, need not hold it too.
          coded.Sha256.clear();
          writer->Append(coded);
          bar.Update(static_cast<int64_t>(++done_files), static_cast<int64_t>(total_files), coded.Name);
          expanded_bytes += coded.Header.ExpandedSize;
          if (i + 1 < first_file[a + 1]) return;
          writer->Finish();
          const int64_t archive_end = set.Position();
          // Read back as written: a file that does not come back as it went in must never be
          // shipped (the segments written so far are removed below).
          if (!o.no_verify) {
            TWindowStream archive(set, archive_at, archive_end - archive_at);
            if (auto bad = FirstEntryNotReadBack(archive, writer->Entries()))
              throw ExitRequest{
                  1, *bad + " came back wrong when its archive was read back; no medium written in " +
                         o.out_dir};
          }
          set.SetPosition(block_at);
          WriteArchiveBlockHeader(set, a, archive_end - archive_at, plan.Archives[a].Template);
          set.SetPosition(archive_end);
          writer.reset();
        });
    bar.Finish();
    segments = set.Finish();
    WriteMediumChecksums(out, SegmentChecksumSources(segments, set.SegmentDigests()), 1, &stored_sums);
    auto copy_beside = [&](const fs::path& from, const std::string& name) {
      fs::copy_file(from, fs::path(o.out_dir) / name, fs::copy_options::overwrite_existing);
    };
    copy_beside(Environment::Current().HostPath(install_cfg), "install.cfg");
    copy_beside(Environment::Current().HostPath(finstall_cfg), "finstall.cfg");
    if (!o.no_setup) copy_beside(setup_host, "setup.exe");
  } catch (...) {
    // A set cut short (a file that cannot be read, one that does not read back, a full disk)
    // must not look like a medium.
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
  std::cout << "packed " << Counted(static_cast<int64_t>(total_files), "file") << " ("
            << Counted(expanded_bytes, "byte") << ") in "
            << Counted(static_cast<int64_t>(plan.Archives.size()), "archive") << " into "
            << Counted(static_cast<int64_t>(segments.size()), "segment") << " (" << Counted(set_bytes, "byte")
            << ") in " << o.out_dir << "\n";
  for (const auto& arc : plan.Archives)
    std::cout << "  " << TerminalText(arc.Template) << ": "
              << Counted(static_cast<int64_t>(arc.Count), "file") << "\n";
  if (o.no_setup) std::cout << "no setup.exe copied (--no-setup)\n";
}

}  // namespace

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
                      "The setup program to copy as setup.exe (default: the one installed beside tavora, "
                      "../lib/tavora/setup, or the one built beside it, ../setup/setup)");
  cmd->add_flag("--no-setup", o.no_setup, "Copy no setup program")->excludes(setup);
  cmd->add_flag("--no-verify", o.no_verify, "Do not read the archives back before writing the medium");
  cmd->add_flag("--floppy-images", o.floppy_images,
                "Write the medium as one FAT image per disk (disk1.img, ...; setup.exe and the configuration "
                "on the first), for emulators and real drives");
  o.jobs = std::max(1u, std::thread::hardware_concurrency());
  cmd->add_option("-j,--jobs", o.jobs,
                  "Files coded at once (default: the number of cores); the medium is the same")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  cmd->callback([] { RunPack(o); });
}

}  // namespace tavora::tools
