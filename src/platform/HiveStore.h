#pragma once
#include <functional>

#include "platform/RegistryKey.h"

// Where the registry hives of an environment live and in which format. Our own root keeps
// them in the regedit export format (RegFile.h); a Wine prefix keeps them in Wine's own files
// (WineRegText.h). The registry functions pick the store of the current root and never see
// the format.
namespace tavora {

// Which half of a 64-bit registry a program sees: in a 64-bit Wine prefix a 32-bit program's
// HKEY_LOCAL_MACHINE\Software is Software\Wow6432Node (HKEY_CURRENT_USER\Software is shared).
// Our own environment has one view only.
enum class RegistryView { Bits32, Bits64 };

// The view of every registry call of this process. Installs default to the 32-bit view, as
// the programs on old media are 32-bit and their own installer would have written there.
void SetRegistryView(RegistryView view);
RegistryView GetRegistryView();

class HiveStore {
 public:
  virtual ~HiveStore() = default;
  // The hive as its file holds it now (inside a RegistryBatch: as the batch has changed it),
  // seen through view.
  virtual RegistryKey Load(Hive hive, RegistryView view) const = 0;
  // Calls read with the hive as Load gives it, without copying it inside a batch.
  virtual void Read(Hive hive, RegistryView view,
                    const std::function<void(const RegistryKey& root)>& read) const = 0;
  // Runs change on the hive under the store's locks and saves the result when change returns
  // true; a concurrent writer never loses a change and a crash never leaves half a file.
  // Inside a RegistryBatch the change goes to the batch's copy of the hive and is saved by
  // RegistryBatch::Commit; a change that returns false must have left the tree as it was.
  virtual void Update(Hive hive, RegistryView view,
                      const std::function<bool(RegistryKey& root)>& change) const = 0;
};

// A run's registry work in one load and one write of each hive. While a batch is open, every
// registry call of this process on the current Environment reads and changes a copy of each
// hive loaded once; Commit writes each hive that changed once, atomically (temporary file and
// rename). From the first change of a batch on, it holds the locks a single change takes (the
// registry folder's lock, and Wine's server lock in a prefix) until it ends, so no other
// process writes the hives in between and none loses a change: another writer waits for the
// batch, and a batch that loaded a hive before another process changed it loads it again at
// its first change. Reads take no lock. A batch that ends without Commit (an exception, a
// cancelled run) writes nothing: the files stay as they were before it. A batch opened while
// another is open joins it (the outer one commits). Nothing may start a Wine program of the
// prefix while a batch holds its lock: the program would wait for the batch.
class RegistryBatch {
 public:
  RegistryBatch();
  ~RegistryBatch();
  RegistryBatch(const RegistryBatch&) = delete;
  RegistryBatch& operator=(const RegistryBatch&) = delete;

  // Writes each changed hive once and gives the locks back; nothing is written when nothing
  // changed. Throws PlatformError when a hive cannot be saved (the hives not yet written stay
  // as they were). The batch is closed afterwards either way.
  void Commit();

  struct State;

 private:
  State* state_ = nullptr;  // null for a batch that joined an outer one
};

// The store of the current Environment.
const HiveStore& CurrentHiveStore();

// The 32-bit view of a 64-bit HKEY_LOCAL_MACHINE tree, and the 64-bit tree with a changed
// 32-bit view put back.
RegistryKey View32Of(const RegistryKey& machine);
RegistryKey Merge32Into(const RegistryKey& machine, RegistryKey view);

}  // namespace tavora
