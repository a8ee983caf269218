#include "platform/HiveStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/LockedFile.h"
#include "platform/PlatformError.h"
#include "platform/RegFile.h"
#include "platform/WinPath.h"
#include "platform/WineRegText.h"
#include "platform/WineServer.h"

namespace tavora {

namespace {

RegistryView& ViewSetting() {
  static RegistryView view = RegistryView::Bits32;
  return view;
}

// A hive as loaded from its file: the tree of both views, and for Wine the file's lines.
struct LoadedHive {
  RegistryKey root;
  std::optional<WineRegText> doc;
};

// The text format of a store: how a hive file is parsed and written.
class HiveFormat {
 public:
  virtual ~HiveFormat() = default;
  virtual LoadedHive Parse(Hive hive, const std::optional<std::string>& text,
                           const std::string& file_name) const = 0;
  virtual std::string Render(Hive hive, const LoadedHive& loaded) const = 0;
  virtual bool Wine() const = 0;
};

// Our own hives: regedit export text, one file per hive.
class RegTextFormat : public HiveFormat {
 public:
  LoadedHive Parse(Hive hive, const std::optional<std::string>& text,
                   const std::string& file_name) const override {
    LoadedHive loaded;
    loaded.root.name = HiveName(hive);
    // A missing or empty file is an empty hive; anything else must parse, or it stays untouched.
    if (!text || text->find_first_not_of(" \t\r\n") == std::string::npos) return loaded;
    LoadRegText(loaded.root, hive, *text, file_name);
    return loaded;
  }
  std::string Render(Hive hive, const LoadedHive& loaded) const override {
    std::string out = RegTextHeader();
    AppendRegText(out, HiveName(hive), loaded.root, true);
    return out;
  }
  bool Wine() const override { return false; }
};

// A Wine prefix: system.reg and user.reg in Wine's format, changed only while no wineserver
// runs for the prefix (it would write its own copy back when it ends).
class WineFormat : public HiveFormat {
 public:
  LoadedHive Parse(Hive hive, const std::optional<std::string>& text,
                   const std::string& file_name) const override {
    LoadedHive loaded;
    loaded.doc = WineRegText::Parse(text.value_or(""), file_name);
    loaded.root = loaded.doc->Tree(HiveName(hive));
    return loaded;
  }
  std::string Render(Hive hive, const LoadedHive& loaded) const override {
    return loaded.doc->Render(loaded.root, WineRegText::NowFileTime(), Preamble(hive));
  }
  bool Wine() const override { return true; }

 private:
  // The start of a hive file that Wine has not written yet (Wine's fixed user identity).
  static std::string Preamble(Hive hive) {
    return hive == Hive::LocalMachine
               ? "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n"
               : "WINE REGISTRY Version 2\n;; All keys relative to "
                 "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n";
  }
};

bool Redirected(Hive hive, RegistryView view, const LoadedHive& loaded) {
  return loaded.doc && hive == Hive::LocalMachine && view == RegistryView::Bits32 &&
         loaded.doc->Arch() == "win64";
}

std::string SaveError(const std::filesystem::path& file) {
  return "Unable to save the registry file " + AnsiOfHostText(file.native());
}

// What identifies one version of a file: a writer replaces it by a rename (a new inode) and
// Wine rewrites it; either changes this.
struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {};
  bool operator==(const FileStamp& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

// Counts the hive writes of this process; a tree kept for reads is dropped when it moves.
std::atomic<unsigned>& HiveWrites() {
  static std::atomic<unsigned> writes{0};
  return writes;
}

FileStamp StampOf(const std::filesystem::path& file) {
  FileStamp stamp;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.dev = st.st_dev;
  stamp.ino = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtime = st.st_mtim;
  return stamp;
}

}  // namespace

// One open batch: the hives it has loaded and, from its first change on, the locks it holds.
struct RegistryBatch::State {
  pid_t pid = 0;  // a child made by fork works outside its parent's batch
  std::filesystem::path root;
  const HiveFormat* format = nullptr;
  struct Slot {
    std::optional<LoadedHive> loaded;
    std::filesystem::path file;
    std::optional<RegistryKey> view32;  // the 32-bit view being changed, merged back before use
    FileStamp stamp;                    // the file as it was loaded
    bool locked = false;                // loaded again (or found unchanged) under the locks
    bool changed = false;
  };
  Slot slots[2];
  std::unique_ptr<WineServerLock> server_lock;
  std::vector<std::unique_ptr<FolderLock>> folder_locks;
  std::vector<std::filesystem::path> locked_folders;
};

namespace {

RegistryBatch::State*& ActiveBatch() {
  static RegistryBatch::State* active = nullptr;
  return active;
}

// The open batch when it is one of the current Environment.
RegistryBatch::State* BatchOfCurrent() {
  RegistryBatch::State* batch = ActiveBatch();
  if (!batch || batch->pid != ::getpid() || batch->root != Environment::Current().Root()) return nullptr;
  return batch;
}

RegistryBatch::State::Slot& SlotOf(RegistryBatch::State& batch, Hive hive) {
  return batch.slots[hive == Hive::LocalMachine ? 0 : 1];
}

// A prefix's system.reg is a megabyte or more, and the reads of one run (the checks before it,
// the lookups of folders and registrations, then its batch) would parse it again and again: the
// last hive read of each kind is kept with the stamp of its file and used as long as the file
// keeps that stamp (our writers and Wine's replace the file by a rename), and dropped whenever
// this process writes a hive. A batch takes the kept hive over instead of parsing the file again.
struct CachedHive {
  std::filesystem::path file;
  const HiveFormat* format = nullptr;
  FileStamp stamp;
  unsigned writes = 0;  // HiveWrites() when it was read
  std::shared_ptr<LoadedHive> loaded;
  std::shared_ptr<const RegistryKey> view32;  // the 32-bit view, made at its first read
};

std::mutex& CacheMutex() {
  static std::mutex mutex;
  return mutex;
}

// The cache of hive holding file as it is now; the caller holds CacheMutex().
CachedHive& FreshCache(const HiveFormat& format, Hive hive, const std::filesystem::path& file) {
  static CachedHive caches[2];
  CachedHive& cache = caches[hive == Hive::LocalMachine ? 0 : 1];
  const FileStamp stamp = StampOf(file);  // before the text: a file replaced later reloads
  const unsigned writes = HiveWrites();
  if (!cache.loaded || cache.format != &format || cache.file != file || !stamp.exists ||
      !(cache.stamp == stamp) || cache.writes != writes) {
    cache = CachedHive{};
    cache.loaded =
        std::make_shared<LoadedHive>(format.Parse(hive, ReadWholeFile(file), AnsiOfHostText(file.native())));
    cache.file = file;
    cache.format = &format;
    cache.stamp = stamp;
    cache.writes = writes;
  }
  return cache;
}

// The hive in the batch, loaded at its first use.
LoadedHive& Loaded(RegistryBatch::State& batch, Hive hive) {
  RegistryBatch::State::Slot& slot = SlotOf(batch, hive);
  if (!slot.loaded) {
    const std::filesystem::path file = slot.file = Environment::Current().HiveFile(hive);
    if (batch.format->Wine()) {
      std::lock_guard<std::mutex> guard(CacheMutex());
      CachedHive& cache = FreshCache(*batch.format, hive, file);
      slot.stamp = cache.stamp;
      // Taken over when no reader holds it; the batch's changes must not reach the cache.
      slot.loaded = cache.loaded.use_count() == 1 ? std::move(*cache.loaded) : *cache.loaded;
      cache = CachedHive{};
      return *slot.loaded;
    }
    // The stamp before the text: a file replaced in between is loaded again at the first change.
    slot.stamp = StampOf(file);
    slot.loaded = batch.format->Parse(hive, ReadWholeFile(file), AnsiOfHostText(file.native()));
  }
  return *slot.loaded;
}

// Before the batch's first change of a hive: the locks, and the hive as it is under them.
void Lock(RegistryBatch::State& batch, Hive hive) {
  RegistryBatch::State::Slot& slot = SlotOf(batch, hive);
  if (slot.locked) return;
  const Environment& env = Environment::Current();
  const std::filesystem::path file = env.HiveFile(hive);
  if (batch.format->Wine() && !batch.server_lock)
    batch.server_lock = std::make_unique<WineServerLock>(env.Root());
  const std::filesystem::path folder = file.parent_path();
  if (std::find(batch.locked_folders.begin(), batch.locked_folders.end(), folder) ==
      batch.locked_folders.end()) {
    batch.folder_locks.push_back(std::make_unique<FolderLock>(folder, SaveError(file)));
    batch.locked_folders.push_back(folder);
  }
  // Nothing is changed yet: a hive another process wrote since it was read is read again.
  if (slot.loaded && !(StampOf(file) == slot.stamp)) {
    slot.loaded.reset();
    slot.view32.reset();
  }
  Loaded(batch, hive);
  slot.locked = true;
}

// The tree a call in view works on: the 32-bit view of a 64-bit prefix's machine hive is made
// once and merged back only when the other view is asked for, or at the commit.
RegistryKey& TreeIn(RegistryBatch::State& batch, Hive hive, RegistryView view) {
  RegistryBatch::State::Slot& slot = SlotOf(batch, hive);
  LoadedHive& loaded = Loaded(batch, hive);
  if (Redirected(hive, view, loaded)) {
    if (!slot.view32) slot.view32 = View32Of(loaded.root);
    return *slot.view32;
  }
  if (slot.view32) {
    loaded.root = Merge32Into(loaded.root, std::move(*slot.view32));
    slot.view32.reset();
  }
  return loaded.root;
}

class FileHiveStore : public HiveStore {
 public:
  explicit FileHiveStore(const HiveFormat& format) : format_(format) {}

  RegistryKey Load(Hive hive, RegistryView view) const override {
    if (RegistryBatch::State* batch = Batch()) return TreeIn(*batch, hive, view);
    return *TreeOf(hive, view);
  }

  void Read(Hive hive, RegistryView view,
            const std::function<void(const RegistryKey&)>& read) const override {
    if (RegistryBatch::State* batch = Batch()) return read(TreeIn(*batch, hive, view));
    read(*TreeOf(hive, view));
  }

  void Update(Hive hive, RegistryView view, const std::function<bool(RegistryKey&)>& change) const override {
    if (RegistryBatch::State* batch = Batch()) {
      Lock(*batch, hive);
      if (change(TreeIn(*batch, hive, view))) SlotOf(*batch, hive).changed = true;
      return;
    }
    const Environment& env = Environment::Current();
    std::filesystem::path file = env.HiveFile(hive);
    std::optional<WineServerLock> server_lock;
    if (format_.Wine()) server_lock.emplace(env.Root());
    ++HiveWrites();
    UpdateFileLocked(
        file,
        [&](const std::optional<std::string>& old_text) -> std::optional<std::string> {
          LoadedHive loaded = format_.Parse(hive, old_text, AnsiOfHostText(file.native()));
          if (Redirected(hive, view, loaded)) {
            RegistryKey seen = View32Of(loaded.root);
            if (!change(seen)) return std::nullopt;
            loaded.root = Merge32Into(loaded.root, std::move(seen));
          } else if (!change(loaded.root)) {
            return std::nullopt;
          }
          return format_.Render(hive, loaded);
        },
        SaveError(file));
  }

  const HiveFormat& Format() const { return format_; }

 private:
  RegistryBatch::State* Batch() const {
    RegistryBatch::State* batch = BatchOfCurrent();
    if (batch && !batch->format) batch->format = &format_;
    return batch && batch->format == &format_ ? batch : nullptr;
  }
  // The hive as its file holds it now, seen through view.
  std::shared_ptr<const RegistryKey> TreeOf(Hive hive, RegistryView view) const {
    const std::filesystem::path file = Environment::Current().HiveFile(hive);
    if (!format_.Wine()) {
      LoadedHive loaded = format_.Parse(hive, ReadWholeFile(file), AnsiOfHostText(file.native()));
      return std::make_shared<const RegistryKey>(Redirected(hive, view, loaded) ? View32Of(loaded.root)
                                                                                : std::move(loaded.root));
    }
    std::lock_guard<std::mutex> guard(CacheMutex());
    CachedHive& cache = FreshCache(format_, hive, file);
    if (view != RegistryView::Bits32 || !Redirected(hive, view, *cache.loaded))
      return std::shared_ptr<const RegistryKey>(cache.loaded, &cache.loaded->root);
    if (!cache.view32) cache.view32 = std::make_shared<const RegistryKey>(View32Of(cache.loaded->root));
    return cache.view32;
  }

  const HiveFormat& format_;
};

constexpr std::string_view kMachinePrefix = "\\Registry\\Machine\\";

// The key a Wine registry link points at, below HKEY_LOCAL_MACHINE; nullopt for a plain key.
std::optional<std::string> LinkTarget(const RegistryKey& key) {
  const RegistryValue* v = key.FindValue("SymbolicLinkValue");
  if (!v || v->TypeName() != "REG_LINK") return std::nullopt;
  std::string hex = v->data.substr(v->data.find(':') + 1), bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 3)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  std::string target = TextFromUtf16Le(bytes);
  if (target.size() <= kMachinePrefix.size() ||
      !winpath::EqualNoCase(target.substr(0, kMachinePrefix.size()), kMachinePrefix))
    return std::nullopt;
  return target.substr(kMachinePrefix.size());
}

// Wine shares most of the 32-bit view with the 64-bit one through link keys; the view shows
// what they point at.
void ResolveLinks(RegistryKey& key, const RegistryKey& machine) {
  for (RegistryKey& sub : key.subkeys) {
    std::optional<std::string> target = LinkTarget(sub);
    const RegistryKey* shared = target ? machine.Find(*target) : nullptr;
    if (shared) {
      sub.values = shared->values;
      sub.subkeys = shared->subkeys;
    } else {
      ResolveLinks(sub, machine);
    }
  }
}

// Puts the view's content of each link back at its target and the link itself back in place.
void RestoreLinks(RegistryKey& view_key, const RegistryKey& old_key, RegistryKey& machine) {
  for (const RegistryKey& old_sub : old_key.subkeys) {
    RegistryKey* now = view_key.Find(old_sub.name);
    if (!now) continue;
    if (std::optional<std::string> target = LinkTarget(old_sub); target && machine.Find(*target)) {
      RegistryKey& shared = machine.Create(*target);
      shared.values = std::move(now->values);
      shared.subkeys = std::move(now->subkeys);
      now->values = old_sub.values;
      now->subkeys = old_sub.subkeys;
    } else {
      RestoreLinks(*now, old_sub, machine);
    }
  }
}

}  // namespace

void SetRegistryView(RegistryView view) {
  ViewSetting() = view;
}

RegistryView GetRegistryView() {
  return ViewSetting();
}

const HiveStore& CurrentHiveStore() {
  static const RegTextFormat own_format;
  static const WineFormat wine_format;
  static const FileHiveStore own(own_format);
  static const FileHiveStore wine(wine_format);
  if (Environment::Current().IsWinePrefix()) return wine;
  return own;
}

RegistryBatch::RegistryBatch() {
  if (ActiveBatch()) return;  // joins the open batch
  state_ = new State;
  state_->pid = ::getpid();
  state_->root = Environment::Current().Root();
  ActiveBatch() = state_;
}

RegistryBatch::~RegistryBatch() {
  if (!state_) return;
  if (ActiveBatch() == state_) ActiveBatch() = nullptr;
  delete state_;
}

void RegistryBatch::Commit() {
  if (!state_) return;
  std::unique_ptr<State> batch(state_);
  state_ = nullptr;
  ActiveBatch() = nullptr;
  if (!batch->format) return;
  const HiveFormat& format = *batch->format;
  for (Hive hive : {Hive::LocalMachine, Hive::CurrentUser}) {
    State::Slot& slot = SlotOf(*batch, hive);
    if (!slot.changed) continue;
    if (slot.view32) {
      slot.loaded->root = Merge32Into(slot.loaded->root, std::move(*slot.view32));
      slot.view32.reset();
    }
    const std::filesystem::path& file = slot.file;
    ++HiveWrites();
    ReplaceFileText(file, format.Render(hive, *slot.loaded), SaveError(file));
  }
}

RegistryKey View32Of(const RegistryKey& machine) {
  RegistryKey view = machine;
  RegistryKey* software = view.Find("Software");
  if (!software) return view;
  const RegistryKey* wow = machine.Find("Software\\Wow6432Node");
  RegistryKey seen = wow ? *wow : RegistryKey{};
  seen.name = software->name;
  ResolveLinks(seen, machine);
  *software = std::move(seen);
  return view;
}

RegistryKey Merge32Into(const RegistryKey& machine, RegistryKey view) {
  // Everything but Software is shared by both views; the 64-bit Software stays as it was,
  // apart from the targets of the links, written below.
  RegistryKey result = std::move(view);
  RegistryKey software;
  if (const RegistryKey* old = machine.Find("Software")) software = *old;
  RegistryKey wow;
  if (RegistryKey* seen = result.Find("Software")) {
    wow = std::move(*seen);
    software.name = wow.name;
    *seen = std::move(software);
  } else {
    software.name = "Software";
    result.Create("Software") = std::move(software);
  }
  const RegistryKey* old_wow = machine.Find("Software\\Wow6432Node");
  wow.name = old_wow ? old_wow->name : "Wow6432Node";
  if (old_wow) RestoreLinks(wow, *old_wow, result);
  result.Create("Software\\Wow6432Node") = std::move(wow);
  return result;
}

}  // namespace tavora
