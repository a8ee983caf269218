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
  // The hive as its file holds it now, seen through view.
  virtual RegistryKey Load(Hive hive, RegistryView view) const = 0;
  // Runs change on the hive under the store's locks and saves the result when change returns
  // true; a concurrent writer never loses a change and a crash never leaves half a file.
  virtual void Update(Hive hive, RegistryView view,
                      const std::function<bool(RegistryKey& root)>& change) const = 0;
};

// The store of the current Environment.
const HiveStore& CurrentHiveStore();

// The 32-bit view of a 64-bit HKEY_LOCAL_MACHINE tree, and the 64-bit tree with a changed
// 32-bit view put back.
RegistryKey View32Of(const RegistryKey& machine);
RegistryKey Merge32Into(const RegistryKey& machine, RegistryKey view);

}  // namespace tavora
