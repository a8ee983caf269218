#include "platform/FolderNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

#include "platform/Ansi.h"
#include "platform/WinPath.h"

namespace fs = std::filesystem;

namespace tavora::foldernames {

namespace {

// The key of a host entry: its Windows name (WindowsNameOf), case folded.
std::string Folded(std::string_view host_name) {
  std::string out = WindowsNameOf(host_name);
  for (char& c : out) c = winpath::FoldCase(c);
  return out;
}

std::string FoldedWindowsName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = winpath::FoldCase(c);
  return out;
}

std::optional<std::string> ScanOnce(const fs::path& folder, std::string_view name) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* e = ::readdir(dir)) {
    std::string_view entry = e->d_name;
    if (entry != "." && entry != ".." && winpath::EqualNoCase(WindowsNameOf(entry), name)) {
      found = std::string(entry);
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Folded name -> spelling on disk, compactly: a folder may hold 100,000 entries. A slot holds a
// 64-bit hash of the folded name and where the spelling starts in one text; the folded name is
// worked out again from the spelling, so two names of one hash are told apart.
class NameTable {
 public:
  std::optional<std::string_view> Find(std::string_view folded) const {
    const size_t at = Slot(folded);
    if (at == kNone) return std::nullopt;
    return Spelling(at);
  }
  bool Contains(std::string_view folded) const { return Slot(folded) != kNone; }
  // folded must not be in the table yet.
  void Insert(std::string_view folded, std::string_view spelling) {
    if ((used_ + 1) * 5 > hashes_.size() * 4)
      Rebuild(std::max<size_t>(64, hashes_.size() * 2));
    else
      LetGoOfGarbage();
    const uint64_t hash = Hash(folded);
    size_t at = hash & (hashes_.size() - 1);
    while (hashes_[at] > kDeleted) at = (at + 1) & (hashes_.size() - 1);
    if (hashes_[at] == kEmpty) ++used_;
    hashes_[at] = hash;
    offsets_[at] = Append(spelling);
    ++count_;
  }
  void Erase(std::string_view folded) {
    const size_t at = Slot(folded);
    if (at == kNone) return;
    garbage_ += Spelling(at).size() + 1;
    hashes_[at] = kDeleted;
    --count_;
  }
  void SetSpelling(std::string_view folded, std::string_view spelling) {
    LetGoOfGarbage();
    const size_t at = Slot(folded);
    if (at == kNone) return;
    garbage_ += Spelling(at).size() + 1;
    offsets_[at] = Append(spelling);
  }

 private:
  static constexpr uint64_t kEmpty = 0;
  static constexpr uint64_t kDeleted = 1;
  static constexpr size_t kNone = SIZE_MAX;

  static uint64_t Hash(std::string_view folded) {
    uint64_t h = 14695981039346656037ULL;  // FNV-1a, then mixed
    for (const char c : folded) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ULL;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h > kDeleted ? h : h + 2;
  }
  std::string_view Spelling(size_t at) const { return text_.c_str() + offsets_[at]; }
  size_t Slot(std::string_view folded) const {
    if (hashes_.empty()) return kNone;
    const uint64_t hash = Hash(folded);
    for (size_t at = hash & (hashes_.size() - 1);; at = (at + 1) & (hashes_.size() - 1)) {
      if (hashes_[at] == kEmpty) return kNone;
      if (hashes_[at] == hash && Folded(Spelling(at)) == folded) return at;
    }
  }
  void LetGoOfGarbage() {
    if (garbage_ > 4096 && garbage_ * 2 > text_.size()) Rebuild(hashes_.size());
  }
  uint32_t Append(std::string_view spelling) {
    const auto at = static_cast<uint32_t>(text_.size());
    text_.append(spelling);
    text_ += '\0';
    return at;
  }
  // Slots for size entries, the deleted ones and the unused text let go.
  void Rebuild(size_t size) {
    std::vector<uint64_t> hashes(size, kEmpty);
    std::vector<uint32_t> offsets(size, 0);
    std::string text;
    text.reserve(text_.size() - garbage_);
    for (size_t i = 0; i < hashes_.size(); ++i) {
      if (hashes_[i] <= kDeleted) continue;
      size_t at = hashes_[i] & (size - 1);
      while (hashes[at] != kEmpty) at = (at + 1) & (size - 1);
      hashes[at] = hashes_[i];
      offsets[at] = static_cast<uint32_t>(text.size());
      text.append(Spelling(i));
      text += '\0';
    }
    hashes_ = std::move(hashes);
    offsets_ = std::move(offsets);
    text_ = std::move(text);
    used_ = count_;
    garbage_ = 0;
  }

  std::vector<uint64_t> hashes_;
  std::vector<uint32_t> offsets_;
  std::string text_;    // the spellings, each ended by a zero byte
  size_t count_ = 0;    // names held
  size_t used_ = 0;     // slots not empty: names and deleted ones
  size_t garbage_ = 0;  // bytes of text no slot points at
};

struct Folder {
  fs::path path;
  dev_t dev = 0;
  ino_t ino = 0;
  int watch = -1;
  NameTable names;  // folded -> spelling on disk
  // Further spellings of a folded name already in names (host folders may hold "a" and "A").
  std::unordered_multimap<std::string, std::string> others;
  std::list<std::string>::iterator age;  // position in Cache::by_age_
};

void Add(Folder& f, std::string_view name) {
  std::string folded = Folded(name);
  if (f.names.Contains(folded))
    f.others.emplace(std::move(folded), std::string(name));
  else
    f.names.Insert(folded, name);
}

void Remove(Folder& f, std::string_view name) {
  std::string folded = Folded(name);
  auto [first, last] = f.others.equal_range(folded);
  for (auto o = first; o != last; ++o)
    if (o->second == name) {
      f.others.erase(o);
      return;
    }
  const std::optional<std::string_view> held = f.names.Find(folded);
  if (!held || *held != name) return;
  if (first != last) {  // another spelling takes its place
    f.names.SetSpelling(folded, first->second);
    f.others.erase(first);
  } else {
    f.names.Erase(folded);
  }
}

// Reads the folder, keeping the first spelling listed for each folded name as the answer (the
// one a plain scan would find).
bool ReadFolder(Folder& f) {
  DIR* dir = ::opendir(f.path.c_str());
  if (!dir) return false;
  while (dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") Add(f, name);
  }
  ::closedir(dir);
  return true;
}

// Bounds the watches and memory held: the folders used least recently are let go first.
constexpr size_t kMaxFolders = 256;

class Cache {
 public:
  Cache() { inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }
  ~Cache() {
    if (inotify_ >= 0) ::close(inotify_);
  }

  std::optional<std::string> Find(const fs::path& folder, std::string_view name, bool* folder_is_one) {
    std::lock_guard lock(mutex_);
    struct stat st {};
    const bool is_folder = ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (folder_is_one) *folder_is_one = is_folder;
    if (!is_folder) return std::nullopt;
    if (inotify_ < 0) return ScanOnce(folder, name);
    Drain();
    Folder* entry = Lookup(folder, st);
    if (!entry) return ScanOnce(folder, name);
    const std::optional<std::string_view> spelling = entry->names.Find(FoldedWindowsName(name));
    if (!spelling) return std::nullopt;
    return std::string(*spelling);
  }

 private:
  // The cached folder at this path, read now when it is new or the path names another folder.
  Folder* Lookup(const fs::path& folder, const struct stat& st) {
    const std::string& key = folder.native();
    auto it = by_path_.find(key);
    if (it != by_path_.end()) {
      Folder& f = it->second;
      if (f.dev == st.st_dev && f.ino == st.st_ino) {
        by_age_.splice(by_age_.end(), by_age_, f.age);
        return &f;
      }
      Forget(it);
    }
    if (by_path_.size() >= kMaxFolders) Forget(by_path_.find(by_age_.front()));
    // The watch goes on before the read, so nothing that happens during the read is missed.
    int watch = ::inotify_add_watch(inotify_, folder.c_str(),
                                    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                        IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK);
    if (watch < 0) return nullptr;
    if (by_watch_.contains(watch)) {
      // The same folder under another path (a link): one watch serves one entry, so read it
      // on every lookup rather than keep two copies in step.
      return nullptr;
    }
    Folder f;
    f.path = folder;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.watch = watch;
    if (!ReadFolder(f)) {
      ::inotify_rm_watch(inotify_, watch);
      return nullptr;
    }
    by_age_.push_back(key);
    f.age = std::prev(by_age_.end());
    by_watch_[watch] = key;
    return &by_path_.insert_or_assign(key, std::move(f)).first->second;
  }

  void Forget(std::unordered_map<std::string, Folder>::iterator it) {
    if (it == by_path_.end()) return;
    by_watch_.erase(it->second.watch);
    ::inotify_rm_watch(inotify_, it->second.watch);
    by_age_.erase(it->second.age);
    by_path_.erase(it);
  }

  void ForgetAll() {
    while (!by_path_.empty()) Forget(by_path_.begin());
  }

  // Applies every change the kernel has queued since the last call.
  void Drain() {
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
      ssize_t n = ::read(inotify_, buf, sizeof(buf));
      if (n <= 0) return;  // EAGAIN: nothing queued
      for (ssize_t off = 0; off < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
        off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        Apply(*ev);
      }
      // A read that left room for the largest event took all that was queued; asking again
      // would only meet EAGAIN (what comes later is the next lookup's).
      if (static_cast<size_t>(n) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof(buf)) return;
    }
  }

  void Apply(const inotify_event& ev) {
    if (ev.mask & IN_Q_OVERFLOW) {
      ForgetAll();  // changes were lost: read every folder again
      return;
    }
    auto w = by_watch_.find(ev.wd);
    if (w == by_watch_.end()) return;  // a watch already let go
    auto it = by_path_.find(w->second);
    if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
      Forget(it);
      return;
    }
    if (ev.len == 0) return;
    std::string_view name(ev.name);  // NUL-padded
    if (ev.mask & (IN_CREATE | IN_MOVED_TO))
      Add(it->second, name);
    else if (ev.mask & (IN_DELETE | IN_MOVED_FROM))
      Remove(it->second, name);
  }

  std::mutex mutex_;
  int inotify_ = -1;
  std::unordered_map<std::string, Folder> by_path_;
  std::unordered_map<int, std::string> by_watch_;
  std::list<std::string> by_age_;  // least recently used first
};

}  // namespace

std::optional<std::string> FindNoCase(const fs::path& folder, std::string_view name, bool* folder_is_one) {
  static Cache cache;
  return cache.Find(folder, name, folder_is_one);
}

}  // namespace tavora::foldernames
