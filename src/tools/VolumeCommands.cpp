// tavora list, test, extract: reading a distribution medium's volume set.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "archive/ConfinedPath.h"
#include "archive/MediumChecksums.h"
#include "archive/SegCompEZ.h"
#include "archive/SegmentFormat.h"
#include "platform/Files.h"
#include "platform/Interrupt.h"
#include "platform/Links.h"
#include "platform/Sha256.h"
#include "platform/WinPath.h"
#include "tools/Command.h"
#include "tools/DistPaths.h"
#include "tools/Plural.h"
#include "tools/ProgressBar.h"
#include "tools/TerminalPrompts.h"
#include "tools/TextOutput.h"

namespace fs = std::filesystem;

namespace tavora::tools {
namespace {

struct ReadOptions {
  std::string dist;
  int32_t key = 0;
  bool batch = false;
};

// One archive as the set describes it, filled while the set is read.
struct ArchiveReport {
  std::string templ;
  uint8_t kind = 0;
  StringList listed;  // the names of its directory block
  TArchiveListing entries;
  std::vector<std::string> problems;
};

// DIST is the medium's folder or its first segment; the base name follows the segment's name.
void Locate(const std::string& dist, std::string& seg_dir, std::string& base_name) {
  fs::path p = HostPathOfArg(dist);
  if (fs::is_directory(p)) {
    seg_dir = WinPathOfHostArg(p);
    base_name = "disk";
    if (!fs::exists(p / "disk.001") && !fs::exists(p / "DISK.001"))
      throw std::runtime_error("No disk.001 in " + dist);
    return;
  }
  if (!fs::is_regular_file(p)) throw std::runtime_error("Not a distribution folder or segment file: " + dist);
  seg_dir = WinPathOfHostArg(p.parent_path().empty() ? fs::path(".") : p.parent_path());
  base_name = p.stem().string();
}

// The first segment must start with a segment identifier; anything else is not a medium, which
// the reader itself could only report as a failed open.
void CheckFirstSegment(const std::string& seg_dir, const std::string& base_name) {
  const std::string path = SegmentPath(seg_dir, base_name, "", 1);
  if (!FileExists(path)) return;  // asked for, or reported missing, by the reader
  TFileStream file(path, fmOpenRead | fmShareDenyWrite);
  uint8_t id[kSegmentIdSize] = {};
  if (file.Read(id, kSegmentIdSize) != kSegmentIdSize || !HasTag(id, "SSeg"))
    throw std::runtime_error(path + ": not a segment of a volume set");
}

// The reader's messages carry its class name; the user needs what happened.
std::string WithoutClassName(const std::string& message) {
  const std::string prefix = "(TSegCompress) ";
  return message.starts_with(prefix) ? message.substr(prefix.size()) : message;
}

// A reader on DIST with its temporary folder; the caller adds its handlers.
class DistReader {
 public:
  DistReader(const ReadOptions& o) : prompts_(o.batch), reader_(prompts_), bar_(ProgressBar::ForTerminal()) {
    std::string base_name;
    Locate(o.dist, seg_dir_, base_name);
    CheckFirstSegment(seg_dir_, base_name);
    base_name_ = base_name;
    reader_.SegPopUp = false;
    reader_.SetSegBaseName(base_name);
    reader_.SetSegDir(seg_dir_);
    reader_.SetSegTmpDir(scratch_.WinPath());
    reader_.Key = o.key;
    // Ctrl-C or TERM ends the read at the next chunk; the scratch folder goes with the unwinding.
    reader_.ProcessMessages = [] { ThrowIfInterrupted(); };
    reader_.OnSegBefore = [this](TSegMode, const std::string&, uint16_t n) {
      segments_ = std::max<int>(segments_, n);
    };
    reader_.OnSegBeforeExpand = [this](TSegArcList& list) {
      for (const auto& arc : list) reports_.push_back({arc->Template, arc->Kind, arc->Files, {}, {}});
      if (before_expand_) before_expand_(list);
    };
    // Each archive counts twice: copied out of the set, then expanded entry by entry.
    reader_.OnSegShowProgress = [this](int32_t percent) {
      ThrowIfInterrupted();
      ShowProgress(percent);
    };
    reader_.OnShowProgress = [this](int32_t& percent) {
      ThrowIfInterrupted();
      ShowProgress(100 + std::clamp(percent, 0, 100));
    };
    reader_.OnSegAfterArchive = [this](const TSegArcHeader&, const std::string&) {
      if (after_archive_) after_archive_(reports_[current_]);
      ++current_;
    };
  }

  void ShowProgress(int32_t within_archive) {
    if (current_ >= reports_.size()) return;
    bar_.Update(static_cast<int64_t>(current_) * 200 + within_archive,
                static_cast<int64_t>(reports_.size()) * 200, reports_[current_].templ);
  }

  TSegCompEZ& Reader() { return reader_; }
  std::vector<ArchiveReport>& Reports() { return reports_; }
  size_t Current() const { return current_; }
  int Segments() const { return segments_; }
  const std::string& SegDir() const { return seg_dir_; }
  std::function<void(TSegArcList&)> before_expand_;
  std::function<void(ArchiveReport&)> after_archive_;

  void Run() {
    try {
      reader_.Expand();
    } catch (const ESegError& e) {
      bar_.Finish();
      throw std::runtime_error(Explain(e.what()));
    } catch (...) {
      bar_.Finish();
      throw;
    }
    bar_.Finish();
  }

  // An abort without anybody to ask means a segment was not there: say which, and whether the
  // set merely ends early (its last segment cut short) or a segment in between is missing.
  std::string Explain(const std::string& message) const {
    if (message != segmsg::kAborted || segments_ == 0 || prompts_.Interactive())
      return WithoutClassName(message);
    const std::string wanted = SegmentFileName(base_name_, "", static_cast<uint32_t>(segments_));
    bool later = false;
    for (uint32_t n = static_cast<uint32_t>(segments_) + 1;
         n < static_cast<uint32_t>(segments_) + 50 && !later; ++n)
      later = FileExists(SegmentPath(seg_dir_, base_name_, "", n));
    if (!later && segments_ > 1)
      return wanted + " is missing: the set goes on past the end of " +
             SegmentFileName(base_name_, "", static_cast<uint32_t>(segments_ - 1)) +
             " (that segment is cut short, or the last one is lost)";
    return wanted + " is missing";
  }

 private:
  InterruptCheckpoint checkpoint_;  // first: it outlives the scratch folder's removal
  std::string seg_dir_;
  std::string base_name_;
  ScratchFolder scratch_;
  TerminalPrompts prompts_;
  TSegCompEZ reader_;
  ProgressBar bar_;
  std::vector<ArchiveReport> reports_;
  size_t current_ = 0;
  int segments_ = 0;
};

// Expands to nowhere, keeping the SHA-256 of what passed.
class HashingStream : public TNullStream {
 public:
  int32_t Write(const void* buffer, int32_t count) override {
    if (count > 0) sum_.Update(buffer, static_cast<size_t>(count));
    return TNullStream::Write(buffer, count);
  }
  std::string HexDigest() { return sum_.HexDigest(); }

 private:
  Sha256 sum_;
};

using Checksums = std::map<std::string, std::string>;

// Lists and checks an archive that the reader has just copied out, without writing anything;
// with sums, each file's SHA-256 is compared with the one recorded for it.
void ListAndCheck(TSegCompress& reader, ArchiveReport& report, bool check, const Checksums* sums = nullptr,
                  size_t archive = 0) {
  const std::string path = reader.TempArchivePath();
  reader.ListArchiveFile(path, report.entries);
  for (const std::string& name : report.listed) {
    bool found = false;
    for (const auto& e : report.entries) found = found || winpath::EqualNoCase(e.Name, name);
    if (!found && !name.empty())
      report.problems.push_back(name + ": listed in the directory but not in the archive");
  }
  if (!check) return;
  TFileStream file(path, fmOpenRead | fmShareExclusive);
  ArchiveHeader header;
  std::string method_id;
  reader.ReadArchiveHeader(file, header, method_id);
  int64_t total = 0;
  EntryHeader entry;
  std::string name;
  // As the expansion does: entries up to the archive's total size.
  size_t checked = 0;
  while (total < header.TotalSize && reader.ReadEntryHeader(file, entry, name)) {
    ++checked;
    HashingStream nowhere;
    try {
      reader.ExpandEntry(nowhere, file, entry.CompressedSize, entry.ExpandedSize, entry.StoredChecksum,
                         entry.EntryMethod, method_id, entry.LockType);
    } catch (const std::exception& e) {
      report.problems.push_back(name + ": " + e.what());
      return;  // the archive cannot be read past a damaged entry
    }
    if (nowhere.Size() != entry.ExpandedSize)
      report.problems.push_back(name + ": expanded to " + std::to_string(nowhere.Size()) + " bytes, not " +
                                std::to_string(entry.ExpandedSize));
    if (sums) {
      auto recorded = sums->find(StoredFileKey(archive, name));
      if (recorded == sums->end())
        report.problems.push_back(name + ": not in " + kMediumChecksumsName);
      else if (recorded->second != nowhere.HexDigest())
        report.problems.push_back(name + ": SHA-256 differs from " + kMediumChecksumsName);
    }
    total += entry.ExpandedSize;
  }
  // A file with data past the total size (a total of 0, say) would never be expanded.
  for (size_t i = checked; i < report.entries.size(); ++i)
    if (report.entries[i].Info.ExpandedSize != 0)
      report.problems.push_back(report.entries[i].Name + ": past the archive's total size of " +
                                std::to_string(header.TotalSize) + " bytes, never expanded");
}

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
  dist.before_expand_ = [](TSegArcList& list) {
    for (auto& arc : list) arc->Files.clear();
  };
  dist.after_archive_ = [&](ArchiveReport& report) { ListAndCheck(dist.Reader(), report, false); };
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
  const std::optional<Checksums> sums = ReadMediumChecksums(dist.SegDir());
  size_t problems = 0, files = 0;
  if (sums) {
    for (const auto& [key, hex] : *sums) {
      if (key.starts_with("stored\\")) continue;
      const std::string path = winpath::WithTrailingBackslash(dist.SegDir()) + key;
      if (!winpath::SafeNamePart(key) || winpath::NamePart(key) != key) {
        std::cout << kMediumChecksumsName << ": " << key << ": not a segment file name\n";
        ++problems;
      } else if (!FileExists(path)) {
        std::cout << key << ": missing (listed in " << kMediumChecksumsName << ")\n";
        ++problems;
      } else if (Sha256::OfFile(path) != hex) {
        std::cout << key << ": SHA-256 differs from " << kMediumChecksumsName << "\n";
        ++problems;
      }
    }
  }
  dist.before_expand_ = [](TSegArcList& list) {
    for (auto& arc : list) arc->Files.clear();
  };
  dist.after_archive_ = [&](ArchiveReport& report) {
    ListAndCheck(dist.Reader(), report, true, sums ? &*sums : nullptr, dist.Current());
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
    throw std::runtime_error(Counted(static_cast<int64_t>(problems), "problem") + " in " + o.dist);
  std::cout << "OK: " << Counted(static_cast<int64_t>(files), "file") << " in "
            << Counted(static_cast<int64_t>(dist.Reports().size()), "archive") << " on "
            << Counted(dist.Segments(), "segment") << (sums ? ", SHA-256 checked" : "") << "\n";
}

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
  size_t written = 0;
  // The paths given to the reader in this run, by their folded form: on a file system that tells
  // case apart two names that differ only in case are two files, but the product's names are
  // Windows names, so the second would silently replace the first.
  std::map<std::string, std::string> given;
  // A file cut short by a failing entry does not stay behind as if it were whole.
  reader.RemovePartialFile = true;
  std::vector<std::string> problems;
  std::vector<StringList> seen;  // per archive, the stored names the reader came to
  reader.OnCheckFile = [&](std::string& path, TCProcessMode) {
    // By name only, as the setup does; or inside DIR under the template's folder, with drives,
    // roots and ".." taken out so that nothing lands outside DIR.
    const std::string stored = path;
    {
      const std::string folder = winpath::FolderPart(dist.Reports()[dist.Current()].templ);
      seen.resize(dist.Current() + 1);
      seen[dist.Current()].push_back(stored.starts_with(folder) ? stored.substr(folder.size()) : stored);
    }
    std::optional<std::string> inside;
    if (!winpath::SafeNamePart(stored)) {
      // names no file: nothing to write, whatever the mode
    } else if (templates) {
      const std::string folder = winpath::FolderPart(dist.Reports()[dist.Current()].templ);
      const std::string rest = path.starts_with(folder) ? path.substr(folder.size()) : path;
      inside = ConfinedPath(target, folder + "\\" + rest);
    } else if (auto name = winpath::SafeNamePart(path)) {
      inside = target + *name;
    }
    path.clear();
    if (!inside) {
      problems.push_back("refused: " + stored + " names no file inside " + dir);
    } else if (std::string link = LinkedFolderBelow(target, *inside); !link.empty()) {
      problems.push_back("refused: " + *inside + ": the folder " + link + " is a symbolic link");
    } else if (auto [it, fresh] = given.emplace(winpath::ToUpper(*inside), stored); !fresh) {
      problems.push_back(stored + " and " + it->second + " differ only in case: both would be " + *inside +
                         "; the second is not written");
    } else {
      path = *inside;
      ++written;
    }
  };
  dist.Run();
  // As tavora test does: a file the directory lists but the archive never reached (a damaged
  // listing, an entry cut short, a total size of 0) fails the extraction.
  seen.resize(dist.Reports().size());
  for (size_t i = 0; i < dist.Reports().size(); ++i) {
    std::unordered_set<std::string> reached;
    for (const std::string& name : seen[i]) reached.insert(winpath::ToUpper(name));
    for (const std::string& name : dist.Reports()[i].listed)
      if (!name.empty() && !reached.contains(winpath::ToUpper(name)))
        problems.push_back(dist.Reports()[i].templ + ": " + name +
                           ": listed in the directory but not in the archive");
  }
  std::cout << "extracted " << Counted(static_cast<int64_t>(written), "file") << " into " << dir << "\n";
  for (const std::string& p : problems) std::cerr << "tavora: " << TerminalText(p) << "\n";
  if (!problems.empty()) throw ExitRequest{1, ""};
}

void AddReadOptions(CLI::App* cmd, ReadOptions& o) {
  cmd->add_option("DIST", o.dist,
                  "The medium's folder or its first segment (disk.001): a host path or a Windows path (A:\\)")
      ->required();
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
    static std::string dir;
    static bool templates = false;
    AddReadOptions(cmd, o);
    cmd->add_option("DIR", dir, "Folder that receives the files: a host path or a Windows path (C:\\Out)")
        ->required();
    cmd->add_flag("--templates", templates, "Keep each archive's template folder (inside DIR)");
    cmd->callback([] { RunExtract(o, dir, templates); });
  }
}

}  // namespace tavora::tools
