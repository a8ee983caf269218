// tavora list, test, extract: reading a distribution medium's volume set.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "archive/ConfinedPath.h"
#include "archive/MediumChecksums.h"
#include "archive/SegCompEZ.h"
#include "archive/SegmentFormat.h"
#include "engine/MediumReader.h"
#include "platform/Files.h"
#include "platform/Interrupt.h"
#include "platform/Links.h"
#include "platform/WinPath.h"
#include "tools/Command.h"
#include "tools/DistPaths.h"
#include "tools/MediumArgs.h"
#include "tools/Plural.h"
#include "tools/ProgressBar.h"
#include "tools/TerminalPrompts.h"
#include "tools/TextOutput.h"

namespace fs = std::filesystem;

namespace tavora::tools {
namespace {

struct ReadOptions {
  std::vector<std::string> dists;
  int32_t key = 0;
  bool batch = false;
  unsigned jobs = DefaultJobs();
};

// The reader's messages carry its class name; the user needs what happened.
std::string WithoutClassName(const std::string& message) {
  const std::string prefix = "(TSegCompress) ";
  return message.starts_with(prefix) ? message.substr(prefix.size()) : message;
}

// The engine's medium reader on DIST, with a scratch folder for its temporary archives, the
// terminal's prompts and progress bar, and Ctrl-C; the caller adds its hooks.
class DistReader {
 public:
  explicit DistReader(const ReadOptions& o)
      : args_(OpenMediumArgs(o.dists)),
        prompts_(o.batch),
        medium_(prompts_),
        bar_(ProgressBar::ForTerminal()) {
    seg_dir_ = args_.folder.empty() ? scratch_.WinPath() : args_.folder;
    medium_.SetLocation(seg_dir_, args_.base_name, scratch_.WinPath());
    medium_.SetVolumes(args_.volumes);
    medium_.Reader().Key = o.key;
    // Ctrl-C or TERM ends the read at the next chunk; the scratch folder goes with the unwinding.
    medium_.OnChunk = [] { ThrowIfInterrupted(); };
    medium_.OnProgress = [this](int64_t done, int64_t total, const std::string& templ) {
      ThrowIfInterrupted();
      bar_.Update(done, total, templ);
    };
  }

  MediumReader& Medium() { return medium_; }
  TSegCompEZ& Reader() { return medium_.Reader(); }
  std::vector<MediumArchiveReport>& Reports() { return medium_.Reports(); }
  size_t Current() const { return medium_.Current(); }
  int Segments() const { return medium_.Segments(); }
  MediumVolumes& Volumes() { return *args_.volumes; }
  const std::string& Shown() const { return args_.shown; }

  void Run() {
    try {
      medium_.Run();
    } catch (const ESegError& e) {
      bar_.Finish();
      throw std::runtime_error(Explain(e.what()));
    } catch (...) {
      bar_.Finish();
      throw;
    }
    bar_.Finish();
  }

 private:
  // An abort without anybody to ask means a segment was not there: say which.
  std::string Explain(const std::string& message) const {
    if (message != segmsg::kAborted || medium_.Segments() == 0 || prompts_.Interactive())
      return WithoutClassName(message);
    return medium_.ExplainMissingSegment();
  }

  InterruptCheckpoint checkpoint_;  // first: it outlives the scratch folder's removal
  MediumArgs args_;
  std::string seg_dir_;
  ScratchFolder scratch_;
  TerminalPrompts prompts_;
  MediumReader medium_;
  ProgressBar bar_;
};

std::string DosDateText(uint32_t dos) {
  if (dos == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", 1980 + (dos >> 25), (dos >> 21) & 15,
                (dos >> 16) & 31, (dos >> 11) & 31, (dos >> 5) & 63);
  return text;
}

void RunList(const ReadOptions& o, bool json) {
  DistReader dist(o);
  // Nothing is written: every descriptor's selection is emptied, and each archive is listed
  // from the temporary copy the reader makes of it.
  dist.Medium().OnArchives = [](TSegArcList& list) {
    for (auto& arc : list) arc->Files.clear();
  };
  dist.Medium().OnArchiveDone = [&](MediumArchiveReport& report) {
    ListAndCheckArchive(dist.Reader(), report, false);
  };
  dist.Run();

  if (json) {
    nlohmann::json archives = nlohmann::json::array();
    for (size_t i = 0; i < dist.Reports().size(); ++i) {
      const auto& r = dist.Reports()[i];
      nlohmann::json files = nlohmann::json::array();
      for (const auto& e : r.entries)
        files.push_back({{"name", e.Name},
                         {"size", e.Info.ExpandedSize},
                         {"compressed", e.Info.CompressedSize},
                         {"method", IdOfMethod(e.Info.EntryMethod)},
                         {"locked", e.Info.Locked},
                         {"date", DosDateText(e.Info.DateTime)},
                         {"attributes", static_cast<uint16_t>(e.Info.Attributes)},
                         {"checksum", static_cast<uint32_t>(e.Info.StoredChecksum)}});
      archives.push_back(
          {{"index", i}, {"template", r.templ}, {"kind", r.kind}, {"listed", r.listed}, {"files", files}});
    }
    PrintJson({{"segments", dist.Segments()}, {"archives", archives}});
    return;
  }
  int64_t files = 0, size = 0, packed = 0;
  for (size_t i = 0; i < dist.Reports().size(); ++i) {
    const auto& r = dist.Reports()[i];
    std::cout << "archive " << i << ": " << TerminalText(r.templ) << "\n";
    for (const auto& e : r.entries) {
      char line[512];
      std::snprintf(line, sizeof line, "  %10d %10d  %s %s %s  %s\n", e.Info.ExpandedSize,
                    e.Info.CompressedSize, IdOfMethod(e.Info.EntryMethod), e.Info.Locked ? "L" : "-",
                    DosDateText(e.Info.DateTime).c_str(), TerminalText(e.Name).c_str());
      std::cout << line;
      ++files;
      size += e.Info.ExpandedSize;
      packed += e.Info.CompressedSize;
    }
  }
  std::cout << Counted(files, "file") << ", " << Counted(size, "byte") << " (" << packed << " packed) in "
            << Counted(static_cast<int64_t>(dist.Reports().size()), "archive") << " on "
            << Counted(dist.Segments(), "segment") << "\n";
}

void RunTest(const ReadOptions& o) {
  DistReader dist(o);
  // disk.sha256, when the medium has one, checks what the byte sums cannot.
  const std::optional<MediumChecksumList> sums = ReadMediumChecksums(dist.Volumes());
  size_t problems = 0, files = 0;
  if (sums) {
    for (const std::string& problem : SegmentChecksumProblems(dist.Volumes(), *sums, true)) {
      std::cout << TerminalText(problem) << "\n";
      ++problems;
    }
  }
  dist.Medium().OnArchives = [](TSegArcList& list) {
    for (auto& arc : list) arc->Files.clear();
  };
  dist.Medium().OnArchiveDone = [&](MediumArchiveReport& report) {
    ListAndCheckArchive(dist.Reader(), report, true, sums ? &*sums : nullptr, dist.Current());
  };
  dist.Run();
  for (const auto& r : dist.Reports()) {
    files += r.entries.size();
    for (const auto& p : r.problems) {
      std::cout << TerminalText(r.templ) << ": " << TerminalText(p) << "\n";
      ++problems;
    }
  }
  if (problems)
    throw std::runtime_error(Counted(static_cast<int64_t>(problems), "problem") + " in " + dist.Shown());
  std::cout << "OK: " << Counted(static_cast<int64_t>(files), "file") << " in "
            << Counted(static_cast<int64_t>(dist.Reports().size()), "archive") << " on "
            << Counted(dist.Segments(), "segment") << (sums ? ", SHA-256 checked" : "") << "\n";
}

// The folded paths given to the reader by an extraction, kept compactly: a medium of 100,000
// files must not hold a map of 100,000 pairs of strings. Each path is kept as a 64-bit hash (two
// paths of one hash, a chance of about n^2 / 2^65, would be taken for one), with the stored name
// that gave it, for the message about a second one: the number of its archive and the name
// after the archive's folder.
class GivenPaths {
 public:
  // Room for count paths without growing on the way.
  void Reserve(size_t count) {
    size_t slots = 1024;
    while (slots * 3 < count * 4) slots *= 2;
    if (slots > hashes_.size()) Grow(slots);
  }
  // The stored name that gave folded before; none when it is new, and then the stored name
  // (folder + rest, of the archive numbered archive) has it.
  std::optional<std::string> Give(std::string_view folded, uint16_t archive, std::string_view rest,
                                  const std::function<std::string(uint16_t)>& folder_of) {
    if ((count_ + 1) * 4 > hashes_.size() * 3) Grow(std::max<size_t>(1024, hashes_.size() * 2));
    const uint64_t hash = Hash(folded);
    for (size_t at = hash & (hashes_.size() - 1);; at = (at + 1) & (hashes_.size() - 1)) {
      if (hashes_[at] == hash) {
        const char* first = names_.c_str() + offsets_[at];
        const auto number =
            static_cast<uint16_t>(static_cast<uint8_t>(first[0]) | static_cast<uint8_t>(first[1]) << 8);
        return folder_of(number) + std::string(first + 2);
      }
      if (hashes_[at] == 0) {
        hashes_[at] = hash;
        offsets_[at] = static_cast<uint32_t>(names_.size());
        names_ += static_cast<char>(archive & 0xFF);
        names_ += static_cast<char>(archive >> 8);
        names_.append(rest);
        names_ += '\0';
        ++count_;
        return std::nullopt;
      }
    }
  }

 private:
  static uint64_t Hash(std::string_view text) {
    uint64_t h = 14695981039346656037ULL;  // FNV-1a, then mixed
    for (const char c : text) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ULL;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h == 0 ? 1 : h;  // 0 marks a free slot
  }
  void Grow(size_t slots) {
    std::vector<uint64_t> hashes(slots, 0);
    std::vector<uint32_t> offsets(slots, 0);
    for (size_t i = 0; i < hashes_.size(); ++i) {
      if (hashes_[i] == 0) continue;
      size_t at = hashes_[i] & (slots - 1);
      while (hashes[at] != 0) at = (at + 1) & (slots - 1);
      hashes[at] = hashes_[i];
      offsets[at] = offsets_[i];
    }
    hashes_ = std::move(hashes);
    offsets_ = std::move(offsets);
  }

  std::vector<uint64_t> hashes_;
  std::vector<uint32_t> offsets_;
  std::string names_;  // per path: its archive's number (2 bytes), the rest of its name, a zero byte
  size_t count_ = 0;
};

void RunExtract(const ReadOptions& o, const std::string& dir, bool templates) {
  {
    std::error_code ec;
    const fs::path host = HostPathOfArg(dir);
    if (fs::exists(host, ec) && !fs::is_directory(host, ec))
      throw std::runtime_error(dir + " is a file, not a folder: give the folder that receives the files");
    fs::create_directories(host, ec);
    if (ec) throw std::runtime_error("Cannot create the folder " + dir + ": " + ec.message());
  }
  const std::string target = winpath::WithTrailingBackslash(WinPathOfArg(dir));
  DistReader dist(o);
  TSegCompEZ& reader = dist.Reader();
  reader.ExceptionOnFileError = true;
  // An entry that declares more than the target's file system holds is refused before it is
  // written, instead of filling the disk.
  reader.CheckSpaceBeforeExpand = true;
  // A file cut short by a failing entry does not stay behind as if it were whole.
  reader.RemovePartialFile = true;
  dist.Medium().Jobs = o.jobs;
  // The hook runs on the workers: what it keeps is guarded, and its problems are kept per
  // archive, so that they are said in the order of the medium whatever the order of the work.
  std::mutex guard;
  size_t written = 0;
  // The paths given to the reader in this run, by their folded form: on a file system that tells
  // case apart two names that differ only in case are two files, but the product's names are
  // Windows names, so the second would silently replace the first. Two archives that may write
  // one name are never read at once, so the first of two is the first in the medium.
  GivenPaths given;
  dist.Medium().OnArchives = [&given](TSegArcList& list) {
    size_t names = 0;
    for (const auto& arc : list) names += arc->Files.size();
    given.Reserve(names);
  };
  // A stored name is its archive's folder and the rest: the rest is what is kept of it.
  auto folder_of = [&dist](uint16_t archive) {
    return archive < dist.Reports().size() ? winpath::FolderPart(dist.Reports()[archive].templ)
                                           : std::string();
  };
  std::map<size_t, std::vector<std::string>> problems_of;
  dist.Medium().OnPlaceFile = [&](std::string& path, const std::string& stored, size_t archive) {
    // By name only, as the setup does; or inside DIR under the template's folder, with drives,
    // roots and ".." taken out so that nothing lands outside DIR.
    std::optional<std::string> inside;
    if (!winpath::SafeNamePart(stored)) {
      // names no file: nothing to write, whatever the mode
    } else if (templates) {
      const std::string folder = winpath::FolderPart(dist.Reports()[archive].templ);
      const std::string rest = path.starts_with(folder) ? path.substr(folder.size()) : path;
      inside = ConfinedPath(target, folder + "\\" + rest);
    } else if (auto name = winpath::SafeNamePart(path)) {
      inside = target + *name;
    }
    path.clear();
    std::string problem;
    if (!inside) {
      problem = "refused: " + stored + " names no file inside " + dir;
    } else if (std::string link = LinkedFolderBelow(target, *inside); !link.empty()) {
      problem = "refused: " + *inside + ": the folder " + link + " is a symbolic link";
    } else {
      const std::lock_guard<std::mutex> lock(guard);
      const std::string folder = folder_of(static_cast<uint16_t>(archive));
      const bool in_folder = archive < 0xFFFF && std::string_view(stored).starts_with(folder);
      const std::optional<std::string> first = given.Give(
          winpath::ToUpper(*inside), in_folder ? static_cast<uint16_t>(archive) : 0xFFFF,
          in_folder ? std::string_view(stored).substr(folder.size()) : std::string_view(stored), folder_of);
      if (first) {
        problem = stored + " and " + *first + " differ only in case: both would be " + *inside +
                  "; the second is not written";
      } else {
        path = *inside;
        ++written;
      }
    }
    if (!problem.empty()) {
      const std::lock_guard<std::mutex> lock(guard);
      problems_of[archive].push_back(std::move(problem));
    }
  };
  dist.Run();
  std::vector<std::string> problems;
  for (auto& [archive, said] : problems_of) problems.insert(problems.end(), said.begin(), said.end());
  // As tavora test does: a file the directory lists but the archive never reached (a damaged
  // listing, an entry cut short, a total size of 0) fails the extraction.
  for (const std::string& problem : dist.Medium().UnreachedListedFiles()) problems.push_back(problem);
  std::cout << "extracted " << Counted(static_cast<int64_t>(written), "file") << " into " << dir << "\n";
  for (const std::string& p : problems) std::cerr << "tavora: " << TerminalText(p) << "\n";
  if (!problems.empty()) throw ExitRequest{1, ""};
}

constexpr const char* kDistHelp =
    "The medium: its folder, its first segment (disk.001), a floppy image per disk, an ISO image or a zip "
    "file; several for the disks of one set (host paths or Windows paths, A:\\)";

void AddReadOptions(CLI::App* cmd, ReadOptions& o, bool with_dist = true) {
  if (with_dist) cmd->add_option("DIST", o.dists, kDistHelp)->required();
  cmd->add_option("--key", o.key, "Key of locked files")->default_val(0);
  cmd->add_flag("--batch", o.batch, "Never ask: a missing segment fails at once");
}

}  // namespace

void InstallVolumeCommands(CLI::App& app) {
  {
    auto* cmd =
        app.add_subcommand("list", "List the archives of a volume set: templates, files, sizes, methods");
    static ReadOptions o;
    static bool json = false;
    AddReadOptions(cmd, o);
    cmd->add_flag("--json", json, "Print JSON");
    cmd->callback([] { RunList(o, json); });
  }
  {
    auto* cmd = app.add_subcommand("test", "Expand every file of a volume set to nowhere and check it");
    static ReadOptions o;
    AddReadOptions(cmd, o);
    cmd->callback([] { RunTest(o); });
  }
  {
    auto* cmd = app.add_subcommand("extract", "Expand the files of a volume set into DIR by their names");
    static ReadOptions o;
    static std::vector<std::string> dist_and_dir;
    static bool templates = false;
    // One list: the medium may be several arguments, and the folder is the last.
    cmd->add_option(
           "DIST... DIR", dist_and_dir,
           std::string(kDistHelp) +
               "; then DIR, the folder that receives the files: a host path or a Windows path (C:\\Out)")
        ->required()
        ->expected(2, -1);
    AddReadOptions(cmd, o, false);
    cmd->add_flag("--templates", templates, "Keep each archive's template folder (inside DIR)");
    cmd->add_option("-j,--jobs", o.jobs,
                    "Archives expanded at once (default: the number of cores); the files are the same")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    cmd->callback([] {
      o.dists.assign(dist_and_dir.begin(), dist_and_dir.end() - 1);
      RunExtract(o, dist_and_dir.back(), templates);
    });
  }
}

}  // namespace tavora::tools
