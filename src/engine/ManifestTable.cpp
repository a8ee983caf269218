#include "engine/ManifestTable.h"

#include <algorithm>

#include "engine/Ownership.h"
#include "platform/Ansi.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"

namespace tavora {

namespace {

// 64-bit FNV-1a, fed a piece at a time: a folder's part is hashed once for all its files.
constexpr uint64_t kHashStart = 14695981039346656037ull;

uint64_t HashMore(uint64_t hash, std::string_view bytes) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

uint64_t HashMoreUpper(uint64_t hash, std::string_view bytes) {
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(AnsiUpper(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

// A normal path cut at its last backslash: the folder ("C:" for a file in a drive's root) and
// the name.
void Split(const std::string& normal, std::string_view& folder, std::string_view& name) {
  const size_t cut = normal.rfind('\\');
  if (cut == std::string::npos) {
    folder = {};
    name = normal;
    return;
  }
  folder = std::string_view(normal).substr(0, cut);
  name = std::string_view(normal).substr(cut + 1);
}

// A name a folder lists that NormalPath would take apart ("a\b", "..", "."): looked up by its
// whole path instead.
bool PlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/") == std::string_view::npos;
}

// Reserving from the manifest's size costs address space only where the records never reach;
// the bound keeps a huge file from asking for more than a run could use.
constexpr uint64_t kMaxReserve = 64u << 20;

}  // namespace

InstalledFiles::InstalledFiles(std::string manifest_file) : manifest_(std::move(manifest_file)) {}

InstalledFiles InstalledFiles::Read(const std::string& file, InstallRecord& rest) {
  InstalledFiles table(file);
  if (const std::optional<int64_t> size = FileSizeOf(file); size && *size > 0) {
    // A file line holds at least a drive, a name, a size and 64 hex digits: about 72 bytes.
    const uint64_t bytes = std::min<uint64_t>(static_cast<uint64_t>(*size), kMaxReserve);
    table.records_.reserve(bytes / 72);
    table.names_.reserve(bytes / 4);
  }
  rest = ReadInstallRecord(file, [&](const ManifestEntry& entry, uint64_t line) { table.Add(entry, line); });
  table.Seal();
  return table;
}

uint32_t InstalledFiles::FolderIndex(const std::string& normal) const {
  auto it = folder_index_.find(normal);
  return it == folder_index_.end() ? UINT32_MAX : it->second;
}

void InstalledFiles::Add(const ManifestEntry& entry, uint64_t line) {
  const std::string normal = NormalPath(entry.Path);
  std::string_view folder, name;
  Split(normal, folder, name);
  // No Windows name is that long; such a line vouches for nothing.
  if (name.size() > 0xFFFF || names_.size() > UINT32_MAX - 0x10001) return;
  auto [it, fresh] = folder_index_.emplace(std::string(folder), static_cast<uint32_t>(folders_.size()));
  if (fresh) folders_.emplace_back(folder);
  Record record;
  record.Hash = HashMore(HashMore(HashMore(kHashStart, folder), "\\"), name);
  record.Size = static_cast<int64_t>(std::min<uint64_t>(entry.Size, INT64_MAX));
  record.Modified = entry.Modified;
  record.Line = line;
  record.Folder = it->second;
  record.Name = static_cast<uint32_t>(names_.size());
  names_ += static_cast<char>(name.size() & 0xFF);
  names_ += static_cast<char>(name.size() >> 8);
  names_ += name;
  records_.push_back(record);
}

void InstalledFiles::Seal() {
  // By hash, and within one hash in file order, so that the last line of a path is the last of
  // its run.
  std::stable_sort(records_.begin(), records_.end(),
                   [](const Record& a, const Record& b) { return a.Hash < b.Hash; });
  std::vector<Record>::iterator out = records_.begin();
  for (auto run = records_.begin(); run != records_.end();) {
    auto end = run;
    while (end != records_.end() && end->Hash == run->Hash) ++end;
    // Keep a record unless a later one of the run names the same path (runs are one or two long).
    for (auto r = run; r != end; ++r) {
      const bool replaced = std::any_of(r + 1, end, [&](const Record& later) {
        return later.Folder == r->Folder && NameOf(later) == NameOf(*r);
      });
      if (!replaced) *out++ = *r;
    }
    run = end;
  }
  records_.erase(out, records_.end());
}

std::string_view InstalledFiles::NameOf(const Record& record) const {
  const size_t size = static_cast<unsigned char>(names_[record.Name]) |
                      static_cast<size_t>(static_cast<unsigned char>(names_[record.Name + 1])) << 8;
  return std::string_view(names_).substr(record.Name + 2, size);
}

std::string InstalledFiles::PathOf(const Record& record) const {
  return folders_[record.Folder] + "\\" + std::string(NameOf(record));
}

InstalledFiles::Folder InstalledFiles::FolderOf(std::string_view folder) const {
  Folder out;
  out.normal_ = NormalPath(folder);
  if (!out.normal_.empty() && out.normal_.back() == '\\') out.normal_.pop_back();
  out.hash_ = HashMore(HashMore(kHashStart, out.normal_), "\\");
  out.index_ = FolderIndex(out.normal_);
  return out;
}

const InstalledFiles::Record* InstalledFiles::Find(const Folder& folder, std::string_view name) const {
  if (!PlainName(name)) return Find(folder.normal_ + "\\" + std::string(name));
  if (folder.index_ == UINT32_MAX) return nullptr;
  const uint64_t hash = HashMoreUpper(folder.hash_, name);
  auto it = std::lower_bound(records_.begin(), records_.end(), hash,
                             [](const Record& r, uint64_t h) { return r.Hash < h; });
  for (; it != records_.end() && it->Hash == hash; ++it) {
    if (it->Folder != folder.index_) continue;
    const std::string_view recorded = NameOf(*it);
    if (recorded.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; same && i < name.size(); ++i) same = recorded[i] == AnsiUpper(name[i]);
    if (same) return &*it;
  }
  return nullptr;
}

const InstalledFiles::Record* InstalledFiles::Find(std::string_view path) const {
  const std::string normal = NormalPath(path);
  std::string_view folder, name;
  Split(normal, folder, name);
  const uint32_t index = FolderIndex(std::string(folder));
  if (index == UINT32_MAX) return nullptr;
  const uint64_t hash = HashMore(HashMore(HashMore(kHashStart, folder), "\\"), name);
  auto it = std::lower_bound(records_.begin(), records_.end(), hash,
                             [](const Record& r, uint64_t h) { return r.Hash < h; });
  for (; it != records_.end() && it->Hash == hash; ++it)
    if (it->Folder == index && NameOf(*it) == name) return &*it;
  return nullptr;
}

std::optional<std::string> InstalledFiles::Sha256Of(const Record& record) const {
  const std::optional<ManifestEntry> entry = ReadManifestFileLine(manifest_, record.Line);
  if (!entry || NormalPath(entry->Path) != PathOf(record) ||
      static_cast<int64_t>(std::min<uint64_t>(entry->Size, INT64_MAX)) != record.Size ||
      entry->Modified != record.Modified)
    return std::nullopt;
  return entry->Sha256;
}

}  // namespace tavora
