#include "engine/PackPlan.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/InstallFileLint.h"
#include "engine/InstallFileList.h"
#include "platform/Files.h"
#include "platform/MemIniFile.h"
#include "platform/PlatformError.h"
#include "platform/ProfileFile.h"
#include "platform/Sha256.h"
#include "platform/Stream.h"
#include "platform/WinPath.h"
#include "state/FolderTokens.h"
#include "state/Routines.h"

namespace tavora {

namespace {

bool IsReservedToken(const std::string& token) {
  return std::find(DirTokenNames.begin(), DirTokenNames.end(), token) != DirTokenNames.end();
}

// The package's folder that mirrors a line's destination: its subfolder tokens after the last
// reserved one ("Data\\Charts\\"); empty when there are none, or a token that would leave the
// package folder ("..", a drive).
std::string MirroredFolder(const std::vector<std::string>& tokens) {
  std::string folder;
  for (const std::string& token : tokens) {
    if (IsReservedToken(token)) {
      folder.clear();
      continue;
    }
    std::string part = token;
    std::replace(part.begin(), part.end(), '/', '\\');
    size_t at = 0;
    while (at <= part.size()) {
      const size_t end = std::min(part.find('\\', at), part.size());
      const std::string piece = part.substr(at, end - at);
      if (piece == ".." || piece == "." || piece.find(':') != std::string::npos) return {};
      if (!piece.empty()) folder += piece + "\\";
      at = end + 1;
    }
  }
  return folder;
}

// Why Windows would refuse a name, for the message that refuses to pack it.
std::string RefusedNameReason(const std::string& name) {
  return "\"" + name +
         "\" is a name Windows cannot create (names end in neither \".\" nor \" \", are no "
         "device name such as CON, NUL, COM1 or LPT1, and hold none of <>:\"|?* nor control characters); "
         "rename the file";
}

// The stored names claimed so far, by a 64-bit hash of the folded name: each slot holds a hash
// and the file that claimed it; a hash met again is checked against that file's name exactly.
// Open addressing over two flat arrays, so a package of 100,000 files costs about 1.5 MB here.
class ClaimedNames {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // The file that claimed a name equal (case aside) to name, by is_name(file): kNone when none did.
  template <class IsName>
  uint32_t Find(uint64_t hash, IsName is_name) const {
    if (files_.empty()) return kNone;
    for (size_t at = hash & (files_.size() - 1);; at = (at + 1) & (files_.size() - 1)) {
      if (files_[at] == kNone) return kNone;
      if (hashes_[at] == hash && is_name(files_[at])) return files_[at];
    }
  }
  void Add(uint64_t hash, uint32_t file) {
    if ((count_ + 1) * 5 > files_.size() * 4) Grow();
    Put(hash, file);
    ++count_;
  }
  static uint64_t HashOf(std::string_view name) {
    uint64_t h = 1469598103934665603ull;
    for (const char c : winpath::ToUpper(name)) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    return h;
  }

 private:
  void Put(uint64_t hash, uint32_t file) {
    size_t at = hash & (files_.size() - 1);
    while (files_[at] != kNone) at = (at + 1) & (files_.size() - 1);
    hashes_[at] = hash;
    files_[at] = file;
  }
  void Grow() {
    std::vector<uint64_t> hashes = std::move(hashes_);
    std::vector<uint32_t> files = std::move(files_);
    hashes_.assign(std::max<size_t>(64, files.size() * 2), 0);
    files_.assign(hashes_.size(), kNone);
    for (size_t i = 0; i < files.size(); ++i)
      if (files[i] != kNone) Put(hashes[i], files[i]);
  }
  std::vector<uint64_t> hashes_;
  std::vector<uint32_t> files_;
  size_t count_ = 0;
};

// finstall.cfg line by line, the lines ReadInstallFileList gives: a list of plain ASCII (the
// usual one) is read in steps and never held whole; any other is read whole and converted as
// ReadPackageText converts it.
class ListLines {
 public:
  explicit ListLines(const std::string& path) {
    try {
      TFileStream file(path, fmOpenRead | fmShareDenyWrite);
      bool plain = true;
      for (int32_t got; plain && (got = file.Read(chunk_, kChunk)) > 0;)
        plain = std::none_of(chunk_, chunk_ + got, [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
      if (plain) {
        file_ = std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyWrite);
        readable_ = true;
        return;
      }
    } catch (const PlatformError&) {
      return;
    }
    if (std::optional<std::string> text = ReadPackageText(path)) {
      text_ = std::move(*text);
      readable_ = true;
    }
  }
  bool Readable() const { return readable_; }
  // The next line, cut as SplitTextLines cuts them; false after the last.
  bool Next(std::string& line) {
    for (;;) {
      const size_t end = text_.find_first_of("\r\n", pos_);
      // A CR at the end of what was read may be the first half of a CR LF.
      if (end != std::string::npos && (end + 1 < text_.size() || text_[end] == '\n' || !file_)) {
        line.assign(text_, pos_, end - pos_);
        pos_ = end;
        if (text_[pos_] == '\r') ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        return true;
      }
      if (!file_) {
        if (pos_ >= text_.size()) return false;
        line.assign(text_, pos_);
        pos_ = text_.size();
        return true;
      }
      text_.erase(0, pos_);
      pos_ = 0;
      const int32_t got = file_->Read(chunk_, kChunk);
      if (got <= 0)
        file_.reset();
      else
        text_.append(chunk_, static_cast<size_t>(got));
    }
  }

 private:
  static constexpr int32_t kChunk = 65536;
  std::unique_ptr<TFileStream> file_;  // while there is more to read
  std::string text_;                   // read and not yet cut, from pos_
  size_t pos_ = 0;
  bool readable_ = false;
  char chunk_[kChunk];
};

}  // namespace

std::string_view TPackPlan::Name(size_t i) const {
  const std::string_view source = Source(i);
  const size_t slash = source.rfind('\\');
  return slash == std::string_view::npos ? source : source.substr(slash + 1);
}

std::vector<std::string> TPackPlan::NamesOf(const TPlannedArchive& archive) const {
  std::vector<std::string> names;
  for (size_t i = archive.First; i < archive.First + archive.Count; ++i) names.emplace_back(Name(i));
  return names;
}

std::vector<std::string> TPackPlan::SourcesOf(const TPlannedArchive& archive) const {
  std::vector<std::string> sources;
  for (size_t i = archive.First; i < archive.First + archive.Count; ++i) sources.emplace_back(Source(i));
  return sources;
}

TPackPlan PackDistribution(const std::string& package_dir, const std::string& shown_as) {
  const std::string pkg_dir = winpath::WithTrailingBackslash(package_dir);
  const std::string install_cfg = pkg_dir + "install.cfg";
  const std::string finstall_cfg = pkg_dir + "finstall.cfg";
  if (!FileExists(install_cfg)) throw std::runtime_error("No install.cfg in " + shown_as);
  if (!FileExists(finstall_cfg)) throw std::runtime_error("No finstall.cfg in " + shown_as);

  TPackPlan plan;
  // Every file planned, in the order it was named; its source in plan.sources_.
  struct Planned {
    uint32_t source;
    uint32_t line;  // of finstall.cfg, from 1; for a setup file its index in setup_named_by
    uint32_t archive : 31;
    uint32_t empty : 1;
  };
  constexpr uint32_t kSetupArchive = (1u << 31) - 1;
  std::vector<Planned> files;
  std::vector<std::string> setup_named_by;
  std::vector<std::string> chains;  // the template of each archive, in the order first named
  std::map<std::string, uint32_t> archive_of_chain;
  ClaimedNames claimed;
  auto source_of = [&](const Planned& p) { return std::string_view(plan.sources_.data() + p.source); };
  auto name_of = [&](const Planned& p) {
    const std::string_view source = source_of(p);
    const size_t slash = source.rfind('\\');
    return slash == std::string_view::npos ? source : source.substr(slash + 1);
  };
  auto named_by = [&](const Planned& p) {
    return p.archive == kSetupArchive ? setup_named_by[p.line]
                                      : "finstall.cfg line " + std::to_string(p.line);
  };
  // Plans the file unless a file of its name is planned already: the same file (or one of the
  // same content) is packed once; two different files under one name are refused, as the second
  // would replace the first.
  auto add = [&](uint32_t archive, const std::string& name, const std::string& source, int64_t size,
                 uint32_t line) {
    const uint64_t hash = ClaimedNames::HashOf(name);
    const uint32_t first_index =
        claimed.Find(hash, [&](uint32_t file) { return winpath::EqualNoCase(name_of(files[file]), name); });
    if (first_index != ClaimedNames::kNone) {
      const Planned& first = files[first_index];
      const std::string first_source(source_of(first));
      if (winpath::EqualNoCase(first_source, source)) return;
      if (FileSizeOf(pkg_dir + first_source) == size &&
          Sha256::OfFile(pkg_dir + first_source) == Sha256::OfFile(pkg_dir + source))
        return;
      const std::string next_named_by =
          archive == kSetupArchive ? setup_named_by[line] : "finstall.cfg line " + std::to_string(line);
      throw std::runtime_error(named_by(first) + " and " + next_named_by +
                               " name two different files called " + name + " (" + first_source + " and " +
                               source + " in " + shown_as +
                               "): the setup expands every file into one folder by its name, so one would "
                               "replace the other; give them different names");
    }
    if (plan.sources_.size() + source.size() + 1 > UINT32_MAX || files.size() >= UINT32_MAX - 1)
      throw std::runtime_error("Too many files in " + shown_as);
    claimed.Add(hash, static_cast<uint32_t>(files.size()));
    files.push_back({static_cast<uint32_t>(plan.sources_.size()), line, archive, size == 0});
    plan.sources_.append(source);
    plan.sources_.push_back('\0');
  };

  {
    auto lines = std::make_unique<ListLines>(finstall_cfg);
    if (!lines->Readable()) throw std::runtime_error("Cannot read finstall.cfg in " + shown_as);
    uint32_t number = 0;
    for (std::string line_text; lines->Next(line_text);) {
      ++number;
      if (line_text.empty()) continue;
      const InstallLine line = ParseInstallLine(line_text);
      const std::string name = winpath::NamePart(line.FilePart);
      if (name.empty()) continue;  // a folder to create, no file
      // Packed, such a file would pass `test` and then fail every extraction and installation.
      if (!winpath::IsValidName(name))
        throw std::runtime_error("finstall.cfg line " + std::to_string(number) + " (\"" + line_text +
                                 "\"): " + RefusedNameReason(name));
      const std::string mirrored = MirroredFolder(line.FolderTokens);
      std::string source;
      std::optional<int64_t> size;
      if (!mirrored.empty() && (size = FileSizeOf(pkg_dir + mirrored + name)))
        source = mirrored + name;
      else if ((size = FileSizeOf(pkg_dir + name)))
        source = name;
      if (source.empty()) {
        const std::string hint = InstallLineHint(line_text);
        throw std::runtime_error(
            "finstall.cfg line " + std::to_string(number) + " (\"" + line_text + "\"): " +
            (mirrored.empty() ? name + " is not in "
                              : "neither " + mirrored + name + " nor " + name + " is in ") +
            shown_as + (hint.empty() ? "" : "; check the line: " + hint));
      }
      std::string chain;
      for (const std::string& token : line.FolderTokens) chain += token + "\\";
      chain += "*.*";
      auto it = archive_of_chain.find(chain);
      // An archive is made for the first file it keeps: a name packed already opens none.
      const auto archive = it != archive_of_chain.end() ? it->second : static_cast<uint32_t>(chains.size());
      const size_t before = files.size();
      add(archive, name, source, *size, number);
      if (files.size() != before && it == archive_of_chain.end()) {
        if (chains.size() >= kSetupArchive) throw std::runtime_error("Too many folders in " + shown_as);
        archive_of_chain.emplace(chain, archive);
        chains.push_back(std::move(chain));
      }
    }
  }

  auto add_setup_file = [&](const std::string& name, const std::string& key, int64_t size) {
    setup_named_by.push_back(key);
    add(kSetupArchive, name, name, size, static_cast<uint32_t>(setup_named_by.size() - 1));
  };
  if (const std::optional<int64_t> size = FileSizeOf(pkg_dir + "license.txt"))
    add_setup_file("license.txt", "license.txt", *size);
  const TMemIniFile ini(install_cfg, IniDocument(ReadPackageText(install_cfg).value_or("")));
  for (const char* key : {"Logo File", "BitMap"}) {
    std::string name = winpath::NamePart(ini.ReadString("Setup Screen", key, ""));
    if (name.empty()) continue;
    if (!winpath::IsValidName(name))
      throw std::runtime_error(std::string("install.cfg ") + key + "=" + name + ": " +
                               RefusedNameReason(name));
    const std::optional<int64_t> size = FileSizeOf(pkg_dir + name);
    if (!size)
      throw std::runtime_error(std::string("install.cfg names ") + key + " " + name + ", which is not in " +
                               shown_as);
    add_setup_file(name, std::string("install.cfg ") + key, *size);
  }
  claimed = ClaimedNames();

  // The medium's order: the setup's own files, then each chain's; in each archive the empty
  // files first, every group in the order it was named. A counting sort over the archives.
  const size_t archive_count = chains.size() + 1;  // the setup's archive last here, first on the medium
  auto slot = [&](const Planned& p) { return p.archive == kSetupArchive ? 0 : size_t{p.archive} + 1; };
  std::vector<size_t> empties(archive_count, 0), counts(archive_count, 0);
  for (const Planned& p : files) {
    ++counts[slot(p)];
    if (p.empty) ++empties[slot(p)];
  }
  std::vector<size_t> next_empty(archive_count), next_full(archive_count);
  size_t at = 0;
  for (size_t a = 0; a < archive_count; ++a) {
    if (counts[a] > 0)
      plan.Archives.push_back({a == 0 ? std::string("*.*") : std::move(chains[a - 1]), at, counts[a]});
    next_empty[a] = at;
    next_full[a] = at + empties[a];
    at += counts[a];
  }
  plan.at_.resize(files.size());
  for (const Planned& p : files) plan.at_[p.empty ? next_empty[slot(p)]++ : next_full[slot(p)]++] = p.source;
  return plan;
}

}  // namespace tavora
