#include "platform/HiveStore.h"

#include <optional>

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

// Our own hives: regedit export text, one file per hive.
class RegTextStore : public HiveStore {
 public:
  RegistryKey Load(Hive hive, RegistryView) const override {
    std::filesystem::path file = Environment::Current().HiveFile(hive);
    return Parse(hive, ReadWholeFile(file), AnsiOfHostText(file.native()));
  }

  void Update(Hive hive, RegistryView, const std::function<bool(RegistryKey&)>& change) const override {
    std::filesystem::path file = Environment::Current().HiveFile(hive);
    UpdateFileLocked(
        file,
        [&](const std::optional<std::string>& old_text) -> std::optional<std::string> {
          RegistryKey root = Parse(hive, old_text, AnsiOfHostText(file.native()));
          if (!change(root)) return std::nullopt;
          std::string out = RegTextHeader();
          AppendRegText(out, HiveName(hive), root, true);
          return out;
        },
        "Unable to save the registry file " + AnsiOfHostText(file.native()));
  }

 private:
  static RegistryKey Parse(Hive hive, const std::optional<std::string>& text, const std::string& file_name) {
    RegistryKey root;
    root.name = HiveName(hive);
    // A missing or empty file is an empty hive; anything else must parse, or it stays untouched.
    if (!text || text->find_first_not_of(" \t\r\n") == std::string::npos) return root;
    std::vector<RegRecord> records = ParseRegText(*text, file_name);
    for (const RegRecord& rec : records)
      if (rec.hive != hive)
        throw PlatformError(file_name + ", line " + std::to_string(rec.line) + ": a key of " +
                            HiveName(rec.hive) + " in the hive of " + HiveName(hive));
    ApplyRegRecords(root, hive, records);
    return root;
  }
};

// A Wine prefix: system.reg and user.reg in Wine's format, changed only while no wineserver
// runs for the prefix (it would write its own copy back when it ends).
class WineStore : public HiveStore {
 public:
  RegistryKey Load(Hive hive, RegistryView view) const override {
    std::filesystem::path file = Environment::Current().HiveFile(hive);
    WineRegText doc = WineRegText::Parse(ReadWholeFile(file).value_or(""), AnsiOfHostText(file.native()));
    RegistryKey root = doc.Tree(HiveName(hive));
    return Redirected(hive, view, doc) ? View32Of(root) : root;
  }

  void Update(Hive hive, RegistryView view, const std::function<bool(RegistryKey&)>& change) const override {
    const Environment& env = Environment::Current();
    std::filesystem::path file = env.HiveFile(hive);
    WineServerLock server_lock(env.Root());
    UpdateFileLocked(
        file,
        [&](const std::optional<std::string>& old_text) -> std::optional<std::string> {
          WineRegText doc = WineRegText::Parse(old_text.value_or(""), AnsiOfHostText(file.native()));
          RegistryKey root = doc.Tree(HiveName(hive));
          if (Redirected(hive, view, doc)) {
            RegistryKey seen = View32Of(root);
            if (!change(seen)) return std::nullopt;
            root = Merge32Into(root, std::move(seen));
          } else if (!change(root)) {
            return std::nullopt;
          }
          return doc.Render(root, WineRegText::NowFileTime(), Preamble(hive));
        },
        "Unable to save the registry file " + AnsiOfHostText(file.native()));
  }

 private:
  static bool Redirected(Hive hive, RegistryView view, const WineRegText& doc) {
    return hive == Hive::LocalMachine && view == RegistryView::Bits32 && doc.Arch() == "win64";
  }
  // The start of a hive file that Wine has not written yet (Wine's fixed user identity).
  static std::string Preamble(Hive hive) {
    return hive == Hive::LocalMachine
               ? "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n"
               : "WINE REGISTRY Version 2\n;; All keys relative to "
                 "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n";
  }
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
  static const RegTextStore own;
  static const WineStore wine;
  if (Environment::Current().IsWinePrefix()) return wine;
  return own;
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
