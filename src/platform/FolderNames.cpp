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
#include <vector>

#include "platform/Ansi.h"
#include "platform/WinPath.h"

namespace fs = std::filesystem;

namespace tavora::foldernames {

namespace {

// The hash of a Windows name, case folded (64-bit FNV-1a): a folder's names are kept by it.
uint64_t FoldedHash(std::string_view windows_name) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : windows_name) {
    hash ^= static_cast<unsigned char>(winpath::FoldCase(c));
    hash *= 1099511628211ull;
  }
  return hash;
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

// A folder's names, compactly: each spelling on disk once in one block (NUL after each, which no
// host name holds), found by the hash of its folded Windows name. A hash met more than once (two
// spellings of one folded name, or two names of one hash) keeps each; the spelling listed or
// made first answers, as a plain scan finds it first.
struct Folder {
  fs::path path;
  dev_t dev = 0;
  ino_t ino = 0;
  int watch = -1;
  std::unordered_multimap<uint64_t, uint32_t> names;  // hash -> offset of the spelling
  std::string spellings;
  size_t dropped = 0;                    // bytes of spellings no longer in the folder
  std::list<std::string>::iterator age;  // position in Cache::by_age_
};

std::string_view SpellingAt(const Folder& f, uint32_t at) {
  return std::string_view(f.spellings.data() + at);
}

void Add(Folder& f, std::string_view name) {
  if (f.spellings.size() + name.size() + 1 > UINT32_MAX) return;  // lookups then miss the name
  f.names.emplace(FoldedHash(WindowsNameOf(name)), static_cast<uint32_t>(f.spellings.size()));
  f.spellings += name;
  f.spellings += '\0';
}

// Lays the spellings out again once more than half of the block is of names gone.
void Compact(Folder& f) {
  if (f.dropped < 4096 || f.dropped * 2 < f.spellings.size()) return;
  std::vector<std::pair<uint32_t, uint64_t>> order;  // old offset, hash: the order of the block
  order.reserve(f.names.size());
  for (const auto& [hash, at] : f.names) order.emplace_back(at, hash);
  std::sort(order.begin(), order.end());
  std::string spellings;
  std::unordered_multimap<uint64_t, uint32_t> names;
  names.reserve(order.size());
  for (const auto& [at, hash] : order) {
    names.emplace(hash, static_cast<uint32_t>(spellings.size()));
    spellings += SpellingAt(f, at);
    spellings += '\0';
  }
  f.spellings = std::move(spellings);
  f.names = std::move(names);
  f.dropped = 0;
}

void Remove(Folder& f, std::string_view name) {
  auto [first, last] = f.names.equal_range(FoldedHash(WindowsNameOf(name)));
  for (auto it = first; it != last; ++it)
    if (SpellingAt(f, it->second) == name) {
      f.dropped += name.size() + 1;
      f.names.erase(it);
      Compact(f);
      return;
    }
}

std::optional<std::string> Spelling(const Folder& f, std::string_view name) {
  auto [first, last] = f.names.equal_range(FoldedHash(name));
  std::optional<uint32_t> best;
  for (auto it = first; it != last; ++it)
    if ((!best || it->second < *best) && winpath::EqualNoCase(WindowsNameOf(SpellingAt(f, it->second)), name))
      best = it->second;
  if (!best) return std::nullopt;
  return std::string(SpellingAt(f, *best));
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

  std::optional<std::string> Find(const fs::path& folder, std::string_view name) {
    std::lock_guard lock(mutex_);
    if (inotify_ < 0) return ScanOnce(folder, name);
    Drain();
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    Folder* entry = Lookup(folder, st);
    if (!entry) return ScanOnce(folder, name);
    return Spelling(*entry, name);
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

std::optional<std::string> FindNoCase(const fs::path& folder, std::string_view name) {
  static Cache cache;
  return cache.Find(folder, name);
}

}  // namespace tavora::foldernames
