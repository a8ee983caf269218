/*
 * Writes and reads install.manifest, a tab-separated CR LF log of what an installation run made.
 * InstallManifestWriter appends each record with write calls on one O_APPEND descriptor, which it
 * opens on first use, and MeasureFile and RecordableTime supply the fields of file lines. On
 * reading, ForEachLine or ParseInstallRecord feed whole lines with their offsets to RecordParser.
 * RecordParser checks each line by tag and field count and folds repeats together, ignoring case,
 * through Unique. A ManifestFileSink can take the file lines instead, and ReadManifestFileLine
 * parses one line again at a known offset.
 */
#include "engine/InstallManifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/Sha256.h"
#include "platform/Stream.h"
#include "platform/WinPath.h"

namespace tavora {

namespace {

// Only exactly 64 lower-case hex digits pass, so a digest in upper case makes its line count as
// damaged.
bool IsHexDigest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool ParseSize(std::string_view text, uint64_t& size) {
  // The length limit keeps the loop short, and the overflow test does the rest:
  // 18446744073709551615 passes, but 18446744073709551616 wraps to 0 and fails because 0 / 10
  // differs from the value before it.
  if (text.empty() || text.size() > 20) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    uint64_t next = value * 10 + static_cast<uint64_t>(c - '0');
    if (next / 10 != value) return false;
    value = next;
  }
  size = value;
  return true;
}

}  // namespace

InstallManifestWriter::InstallManifestWriter(std::string file) : file_(std::move(file)) {
  // Deleting the old manifest first means an earlier run's lines never mix with this run's.
  DeleteFile(file_);
}

InstallManifestWriter::~InstallManifestWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void InstallManifestWriter::Add(const ManifestEntry& entry) {
  // A negative Modified (RecordableTime's -1) leaves out the fourth field, which gives the
  // three-field line of older manifests.
  if (entry.Modified < 0)
    WriteLine({entry.Path, std::to_string(entry.Size), entry.Sha256});
  else
    WriteLine({entry.Path, std::to_string(entry.Size), entry.Sha256, std::to_string(entry.Modified)});
}

void InstallManifestWriter::WriteLine(const std::vector<std::string_view>& fields) {
  auto fail = [&](const std::string& why) {
    throw PlatformError(FormatMessage("Unable to write to %s", file_) + ". " + why);
  };
  std::string line;
  for (std::string_view field : fields) {
    // Every field is checked before the file is opened, so a bad field throws without creating the
    // file or writing part of a line.
    if (field.find_first_of("\t\r\n") != std::string_view::npos)
      fail("A path or name with a tab or a line break cannot be recorded");
    if (!line.empty()) line += '\t';
    line += field;
  }
  line += "\r\n";
  // The file is opened on the first line, so its folder only has to exist by then; O_NOFOLLOW
  // makes the open fail when the final path component is a symbolic link.
  if (fd_ < 0) {
    std::filesystem::path host;
    try {
      host = Environment::Current().HostPath(file_);
    } catch (const PlatformError& e) {
      fail(e.what());
    }
    fd_ = ::open(host.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) fail(std::strerror(errno));
  }
  // One write per line: with O_APPEND a line is never interleaved, and a kill tears at most it.
  const char* data = line.data();
  size_t left = line.size();
  // write may take fewer bytes than asked, so the loop carries on from where it stopped and
  // retries after EINTR.
  while (left > 0) {
    ssize_t n = ::write(fd_, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(std::strerror(errno));
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
}

void InstallManifestWriter::Record(const std::string& path) {
  // When MeasureFile throws on a read failure, nothing has been written for this file.
  Add(MeasureFile(path));
}

void InstallManifestWriter::AddFolder(const std::string& path) {
  WriteLine({"folder", path});
}

void InstallManifestWriter::AddLink(const std::string& path) {
  WriteLine({"link", path});
}

void InstallManifestWriter::AddIniFile(const OwnedIniFile& file) {
  WriteLine({"inifile", file.Path, file.Created ? "created" : "existing"});
}

void InstallManifestWriter::AddIniKey(const OwnedIniKey& key) {
  WriteLine({"inikey", key.File, key.Section, key.Key});
}

void InstallManifestWriter::AddRegistryKey(const OwnedRegistryKey& key) {
  WriteLine({"regkey", key.Key, key.Created ? "created" : "existing"});
}

void InstallManifestWriter::AddRegistryValue(const OwnedRegistryValue& value) {
  WriteLine({"regvalue", value.Key, value.Name});
}

void InstallManifestWriter::AddContentLine(const std::vector<std::string_view>& fields) {
  // These lines are checked here so that WriteLine's throw never fires for them; a bad field drops
  // the whole line, not just that field.
  for (std::string_view field : fields)
    if (field.find_first_of("\t\r\n") != std::string_view::npos) return;
  WriteLine(fields);
}

void InstallManifestWriter::AddLinkTarget(const RecordedLinkTarget& target) {
  AddContentLine({"linktarget", target.Link, target.Target});
}

void InstallManifestWriter::AddIniValue(const RecordedIniValue& value) {
  AddContentLine({"inivalue", value.File, value.Section, value.Key, value.Value});
}

void InstallManifestWriter::AddRegistryData(const RecordedRegistryData& data) {
  AddContentLine({"regdata", data.Key, data.Name, data.Value});
}

void InstallManifestWriter::AddMenuFile(const MenuFile& file) {
  WriteLine({"menufile", file.Path, file.Sha256});
}

void InstallManifestWriter::AddMenuFolder(const std::string& path) {
  WriteLine({"menufolder", path});
}

int64_t RecordableTime(int64_t modified) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // This is two seconds before now, in nanoseconds. At now = 1000 s and 5 ns it is 998000000005,
  // so a file stamped at 999 s gets -1, and so does a negative time.
  const int64_t settled = static_cast<int64_t>(now.tv_sec - 2) * 1000000000 + now.tv_nsec;
  return modified >= 0 && modified < settled ? modified : -1;
}

ManifestEntry MeasureFile(const std::string& path) {
  ManifestEntry entry;
  entry.Path = path;
  TFileStream in(path, fmOpenRead | fmShareDenyWrite);
  Sha256 sum;
  std::vector<uint8_t> buffer(1 << 16);
  uint64_t size = 0;
  // The size is the sum of the bytes read, and the modification time is taken from the same open
  // stream after the content.
  for (int32_t got; (got = in.Read(buffer.data(), static_cast<int32_t>(buffer.size()))) > 0;) {
    sum.Update(buffer.data(), static_cast<size_t>(got));
    size += static_cast<uint64_t>(got);
  }
  entry.Size = size;
  entry.Sha256 = sum.HexDigest();
  entry.Modified = RecordableTime(in.ModifiedTime());
  return entry;
}

namespace {

std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  // An empty line or a trailing tab still yields an empty field, so the result always holds at
  // least one element and f[0] always exists.
  for (size_t at = 0;;) {
    const size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
    if (tab == std::string_view::npos) return fields;
    at = tab + 1;
  }
}

// Keeps one item per upper-cased identity, at its first place, with its last contents.
template <typename T>
class Unique {
 public:
  explicit Unique(std::vector<T>& items) : items_(items) {}
  void Put(const std::string& identity, T item) {
    // emplace adds an entry only for a new upper-cased identity, and the index it stores points at
    // the first position, which later Puts overwrite. Put("c:\a", x) followed by Put("C:\A", y)
    // leaves one item, y, at index 0.
    auto [it, fresh] = index_.emplace(winpath::ToUpper(identity), items_.size());
    if (fresh)
      items_.push_back(std::move(item));
    else
      items_[it->second] = std::move(item);
  }

 private:
  std::vector<T>& items_;
  std::unordered_map<std::string, size_t> index_;
};

// Any other word makes the inifile or regkey test fail, so such a line is then tried as a file
// line.
std::optional<bool> CreatedFlag(std::string_view text) {
  if (text == "created") return true;
  if (text == "existing") return false;
  return std::nullopt;
}

}  // namespace

namespace {

// Takes the manifest's lines one at a time, without their line ends, into a record; file lines
// go to on_file instead when it is set.
class RecordParser {
 public:
  explicit RecordParser(const ManifestFileSink* on_file) : on_file_(on_file) {}

  void Line(std::string_view line, uint64_t offset) {
    // This strips the CR of a CR LF line end; both line readers have already cut the line at its
    // LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // No record holds a line break: a lone CR inside a line is damage, not a name.
    if (line.find('\r') != std::string_view::npos) return;
    const std::vector<std::string_view> f = SplitTabs(line);
    const std::string_view tag = f[0];
    auto str = [&](size_t i) { return std::string(f[i]); };
    // Each tag needs its exact field count and a non-empty first field. A line that passes no
    // tagged test is tried as a file line, with its first field taken as the path.
    if (f.size() == 2 && !f[1].empty() && tag == "folder") {
      folders_.Put(str(1), str(1));
    } else if (f.size() == 2 && !f[1].empty() && tag == "link") {
      links_.Put(str(1), str(1));
    } else if (f.size() == 3 && !f[1].empty() && tag == "inifile" && CreatedFlag(f[2])) {
      ini_files_.Put(str(1), {str(1), *CreatedFlag(f[2])});
    } else if (f.size() == 4 && !f[1].empty() && tag == "inikey") {
      // The identity joins file, section and key with tabs, so the same key in another section or
      // another file is a separate item.
      ini_keys_.Put(str(1) + '\t' + str(2) + '\t' + str(3), {str(1), str(2), str(3)});
    } else if (f.size() == 3 && !f[1].empty() && tag == "regkey" && CreatedFlag(f[2])) {
      registry_keys_.Put(str(1), {str(1), *CreatedFlag(f[2])});
    } else if (f.size() == 3 && !f[1].empty() && tag == "regvalue") {
      registry_values_.Put(str(1) + '\t' + str(2), {str(1), str(2)});
    } else if (f.size() == 3 && !f[1].empty() && tag == "linktarget") {
      // A link is identified by its path alone, so a later target for the same link replaces the
      // earlier one.
      link_targets_.Put(str(1), {str(1), str(2)});
    } else if (f.size() == 5 && !f[1].empty() && tag == "inivalue") {
      ini_values_.Put(str(1) + '\t' + str(2) + '\t' + str(3), {str(1), str(2), str(3), str(4)});
    } else if (f.size() == 4 && !f[1].empty() && tag == "regdata") {
      registry_data_.Put(str(1) + '\t' + str(2), {str(1), str(2), str(3)});
    } else if (f.size() == 3 && !f[1].empty() && tag == "menufile" && IsHexDigest(f[2])) {
      // Menu lines bypass Unique: they are appended as they come, with no case folding and no
      // removal of repeats.
      record_.MenuFiles.push_back({str(1), str(2)});
    } else if (f.size() == 2 && !f[1].empty() && tag == "menufolder") {
      record_.MenuFolders.push_back(str(1));
    } else if ((f.size() == 3 || f.size() == 4) && !f[0].empty()) {
      ManifestEntry entry;
      entry.Path = str(0);
      // A bad size or digest drops the whole line; when there is no fourth field, Modified stays
      // at -1.
      if (!ParseSize(f[1], entry.Size) || !IsHexDigest(f[2])) return;
      if (f.size() == 4) {
        uint64_t modified = 0;
        // ParseSize alone would accept values above INT64_MAX, so this check drops a line whose
        // time does not fit int64_t.
        if (!ParseSize(f[3], modified) || modified > static_cast<uint64_t>(INT64_MAX)) return;
        entry.Modified = static_cast<int64_t>(modified);
      }
      entry.Sha256 = str(2);
      // With a sink, the entry goes out with its line offset and never enters files_, so Files
      // stays empty.
      if (on_file_ != nullptr) {
        (*on_file_)(entry, offset);
        return;
      }
      // The path is copied first because moving entry into Put's parameter happens before Put
      // reads the identity.
      const std::string identity = entry.Path;
      files_.Put(identity, std::move(entry));
    }
  }

  InstallRecord Take() { return std::move(record_); }

 private:
  const ManifestFileSink* on_file_;
  InstallRecord record_;
  // Each Unique binds to a vector inside record_, so record_ has to stay declared before these
  // members.
  Unique<ManifestEntry> files_{record_.Files};
  Unique<std::string> folders_{record_.Folders};
  Unique<std::string> links_{record_.Links};
  Unique<OwnedIniFile> ini_files_{record_.IniFiles};
  Unique<OwnedIniKey> ini_keys_{record_.IniKeys};
  Unique<OwnedRegistryKey> registry_keys_{record_.RegistryKeys};
  Unique<OwnedRegistryValue> registry_values_{record_.RegistryValues};
  Unique<RecordedLinkTarget> link_targets_{record_.LinkTargets};
  Unique<RecordedIniValue> ini_values_{record_.IniValues};
  Unique<RecordedRegistryData> registry_data_{record_.RegistryData};
};

// Hands each complete line of the file (its line end cut off) with its offset to line, reading a
// block at a time. A last line without its line end was cut short by a killed run: dropped.
template <typename LineFn>
void ForEachLine(const std::string& file, LineFn line) {
  TFileStream in(file, fmOpenRead | fmShareDenyNone);
  std::vector<char> block(1 << 16);
  std::string partial;  // the start of a line that runs past the block
  uint64_t partial_at = 0;
  uint64_t at = 0;  // the file offset of block[0]
  // at grows by got after each block, so at + from is the file offset of a line that starts in
  // this block.
  for (int32_t got; (got = in.Read(block.data(), static_cast<int32_t>(block.size()))) > 0;
       at += static_cast<uint64_t>(got)) {
    std::string_view data(block.data(), static_cast<size_t>(got));
    size_t from = 0;
    // Each LF ends a line, which is handed on without its LF but with any CR, which RecordParser
    // strips.
    for (size_t end; (end = data.find('\n', from)) != std::string_view::npos; from = end + 1) {
      // A line begun in an earlier block is completed from this one and reported at the offset
      // where it started.
      if (!partial.empty()) {
        partial.append(data.substr(from, end - from));
        line(std::string_view(partial), partial_at);
        partial.clear();
      } else {
        line(data.substr(from, end - from), at + from);
      }
    }
    if (from < data.size()) {
      // partial_at is set only when a new line begins, so a line that spans three blocks keeps its
      // first offset.
      if (partial.empty()) partial_at = at + from;
      partial.append(data.substr(from));
    }
  }
}

}  // namespace

InstallRecord ParseInstallRecord(std::string_view text) {
  RecordParser parser(nullptr);
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    // A last line without its line end was cut short by a killed run.
    if (end == std::string_view::npos) break;
    parser.Line(text.substr(at, end - at), at);
    at = end + 1;
  }
  return parser.Take();
}

InstallRecord ReadInstallRecord(const std::string& file) {
  // This test makes a missing manifest read as an empty record.
  if (!FileExists(file)) return {};
  RecordParser parser(nullptr);
  ForEachLine(file, [&](std::string_view line, uint64_t offset) { parser.Line(line, offset); });
  return parser.Take();
}

InstallRecord ReadInstallRecord(const std::string& file, const ManifestFileSink& on_file) {
  if (!FileExists(file)) return {};
  RecordParser parser(&on_file);
  ForEachLine(file, [&](std::string_view line, uint64_t offset) { parser.Line(line, offset); });
  return parser.Take();
}

std::optional<ManifestEntry> ReadManifestFileLine(const std::string& file, uint64_t offset) {
  try {
    TFileStream in(file, fmOpenRead | fmShareDenyNone);
    // Unless the seek reports exactly the requested offset, no line is read.
    if (in.Seek(static_cast<int64_t>(offset), SeekOrigin::Begin) != static_cast<int64_t>(offset))
      return std::nullopt;
    std::string line;
    std::vector<char> block(4096);
    for (;;) {
      const int32_t got = in.Read(block.data(), static_cast<int32_t>(block.size()));
      if (got <= 0) return std::nullopt;  // no line end: no complete line
      const std::string_view data(block.data(), static_cast<size_t>(got));
      const size_t end = data.find('\n');
      // With no LF in the block, substr takes the whole block, and the line keeps growing across
      // reads until an LF turns up.
      line.append(data.substr(0, end));
      if (end != std::string_view::npos) break;
      // The cap of 1048576 bytes bounds memory when the offset points into data that has no LF.
      if (line.size() > (1u << 20)) return std::nullopt;  // no record is that long
    }
    std::optional<ManifestEntry> found;
    const ManifestFileSink keep = [&](const ManifestEntry& entry, uint64_t) { found = entry; };
    // The line is parsed by the same rules as a full read, and the sink catches only file lines,
    // so a tagged or damaged line at offset gives no value.
    RecordParser(&keep).Line(line, offset);
    return found;
  } catch (const PlatformError&) {
    return std::nullopt;
  }
}

std::vector<ManifestEntry> ReadInstallManifest(const std::string& file) {
  // This builds the whole record and keeps only its file list, with repeats already folded
  // together.
  return ReadInstallRecord(file).Files;
}

}  // namespace tavora
