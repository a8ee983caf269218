#include "platform/FolderNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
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

struct Folder {
  fs::path path;
  dev_t dev = 0;
  ino_t ino = 0;
  int watch = -1;
  std::unordered_map<std::string, std::string> names;  // folded -> spelling on disk
  // Further spellings of a folded name already in names (host folders may hold "a" and "A").
  std::unordered_multimap<std::string, std::string> others;
  std::list<std::string>::iterator age;  // position in Cache::by_age_
};

void Add(Folder& f, std::string_view name) {
  std::string folded = Folded(name);
  if (f.names.contains(folded))
    f.others.emplace(std::move(folded), std::string(name));
  else
    f.names.emplace(std::move(folded), std::string(name));
}

void Remove(Folder& f, std::string_view name) {
  std::string folded = Folded(name);
  auto [first, last] = f.others.equal_range(folded);
  for (auto o = first; o != last; ++o)
    if (o->second == name) {
      f.others.erase(o);
      return;
    }
  auto n = f.names.find(folded);
  if (n == f.names.end() || n->second != name) return;
  if (first != last) {  // another spelling takes its place
    n->second = std::move(first->second);
    f.others.erase(first);
  } else {
    f.names.erase(n);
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
    auto it = entry->names.find(FoldedWindowsName(name));
    if (it == entry->names.end()) return std::nullopt;
    return it->second;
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
