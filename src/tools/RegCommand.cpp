// tavora reg: the Windows reg command over the environment's hives, with its verbs, its slash
// options and its output, so an administrator's habits carry over.
#include <cstdio>
#include <iostream>
#include <optional>

#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/HiveStore.h"
#include "platform/PlatformError.h"
#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "platform/Stream.h"
#include "platform/WinPath.h"
#include "tools/Command.h"
#include "tools/DistPaths.h"
#include "tools/TextOutput.h"

namespace tavora::tools {
namespace {

// The verbs and their arguments; "Usage:" in front for errors and /?, the help of --help has its
// own usage line from the command-line parser, so it shows them as the verbs.
constexpr const char* kVerbs =
    "  tavora reg query KEY [/v NAME | /ve] [/s]\n"
    "  tavora reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
    "  tavora reg delete KEY [/v NAME | /ve | /va] [/f]\n"
    "  tavora reg export KEY FILE [/y]\n"
    "  tavora reg import FILE\n"
    "\n"
    "KEY is HKEY_LOCAL_MACHINE\\... or HKEY_CURRENT_USER\\... (HKLM and HKCU accepted).\n"
    "TYPE is REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY or REG_NONE.\n"
    "FILE is a Windows path (C:\\x.reg) or a host path (/tmp/x.reg, x.reg).\n"
    "Options may also start with \"-\". A question answered No, or left unanswered when there\n"
    "is no terminal, cancels the operation and ends with exit code 1.\n"
    "/reg:32 or /reg:64 (any verb) chooses the registry view in a 64-bit Wine prefix: the 32-bit\n"
    "view of HKLM\\Software is Software\\Wow6432Node. The default is /reg:64, as with a 64-bit reg.\n";
// Printed for /? and added after every usage error's message.
const std::string kUsage = std::string("Usage:\n") + kVerbs;

// The fixed texts printed when a verb succeeds and when a key or value is missing.
constexpr const char* kSuccess = "The operation completed successfully.";
constexpr const char* kNotFound = "The system was unable to find the specified registry key or value.";

// The message is printed here, so the exit request carries an empty one and only sets exit code 1.
[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "ERROR: " << MessageText(message) << "\n";
  throw ExitRequest{1, ""};
}

[[noreturn]] void Usage(const std::string& message) {
  throw UsageError(message + "\n" + kUsage);
}

// Every option of every verb, filled by ParseArgs; each verb takes only the fields it needs.
struct RegArgs {
  std::string verb;
  std::vector<std::string> positional;
  std::optional<std::string> value_name;     // /v NAME, or "" for /ve
  bool all_values = false;                   // /va
  bool recurse = false;                      // /s (query)
  std::optional<std::string> separator;      // /s SEP (add)
  std::optional<std::string> type;           // /t
  std::optional<std::string> data;           // /d
  bool force = false;                        // /f, /y
  RegistryView view = RegistryView::Bits64;  // /reg:32, /reg:64
};

// "/f" and "-f" are options; "/tmp/x.reg" is a host path: an option's name has no separator or dot.
bool IsOption(const std::string& arg) {
  // "/f", "-F", "/reg:32" and "/?" are options, while "/tmp/x.reg" (a slash after the first
  // character), "-x.reg" (a dot) and "C:\x.reg" (no leading slash or dash) stay positional.
  return arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-') &&
         arg.find_first_of("/\\.", 1) == std::string::npos;
}

// The first argument is always the verb, uppercased, so "query" and "QUERY" are the same. Options
// match without regard to case and are accepted only for the verbs that have them, checked against
// that verb.
RegArgs ParseArgs(const std::vector<std::string>& args) {
  RegArgs out;
  if (args.empty()) Usage("reg needs a verb");
  out.verb = winpath::ToUpper(args[0]);
  // Consumes the argument after an option as its value and moves i past it, so the loop never
  // reads that value as a positional or an option.
  auto next = [&](size_t& i, const std::string& opt) -> std::string {
    if (i + 1 >= args.size()) Usage("missing value after " + opt);
    return args[++i];
  };
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!IsOption(arg)) {
      out.positional.push_back(arg);
      continue;
    }
    std::string opt = winpath::ToUpper(arg.substr(1));
    // /? prints the usage and ends with exit code 0 at the point where it is reached, so an
    // invalid option before it still fails first.
    if (opt == "?") {
      std::cout << kUsage;
      throw ExitRequest{0, ""};
    } else if (opt == "REG:32" || opt == "REG:64") {
      out.view = opt == "REG:32" ? RegistryView::Bits32 : RegistryView::Bits64;
    } else if (opt == "V") {
      if (out.value_name) Usage("/v and /ve may be given once");
      out.value_name = AnsiArgument(next(i, arg), "/v");
    } else if (opt == "VE") {
      if (out.value_name) Usage("/v and /ve may be given once");
      // The empty name marks /ve, the unnamed value, and keeps it apart from no /v at all
      // (nullopt).
      out.value_name = "";
    } else if (opt == "VA" && out.verb == "DELETE") {
      out.all_values = true;
    } else if (opt == "S" && out.verb == "ADD") {
      out.separator = AnsiArgument(next(i, arg), "/s");
    } else if (opt == "S" && out.verb == "QUERY") {
      out.recurse = true;
    } else if (opt == "T" && out.verb == "ADD") {
      out.type = winpath::ToUpper(next(i, arg));
    } else if (opt == "D" && out.verb == "ADD") {
      out.data = AnsiArgument(next(i, arg), "/d");
    } else if ((opt == "F" && (out.verb == "ADD" || out.verb == "DELETE")) ||
               (opt == "Y" && out.verb == "EXPORT")) {
      out.force = true;
    } else {
      Usage("invalid option " + arg + " for " + args[0]);
    }
  }
  return out;
}

struct KeyName {
  Hive hive;
  std::string path;     // below the root, empty names dropped
  std::string display;  // HKEY_..., then the path
};

KeyName ParseKey(const std::string& typed) {
  const std::string text = AnsiArgument(typed, "KEY");
  // The key is converted to ANSI text before it is split. Anything without a recognised root is a
  // usage error, not "not found".
  auto root = SplitRootName(text, true);
  if (!root) Usage("invalid key name " + text + " (use HKLM\\... or HKCU\\...)");
  KeyName key{root->first, "", HiveName(root->first)};
  // Both path and display are rebuilt from the split names, so "HKLM\Software\\X" gives path
  // "Software\X" and a display of the hive's full name followed by "\Software\X".
  for (const std::string& name : SplitKeyPath(root->second)) {
    key.path += (key.path.empty() ? "" : "\\") + name;
    key.display += "\\" + name;
  }
  return key;
}

// reg asks before it overwrites or deletes; an answer that is not yes cancels, and a canceled
// operation did not do what was asked, so it ends with exit code 1 (scripts must see it).
void Confirm(const std::string& question, bool force) {
  // /f or /y skips the question entirely.
  if (force) return;
  std::cout << MessageText(question) << " " << std::flush;
  std::string answer;
  // End of input gives an empty answer, and an empty answer cancels the operation.
  if (!std::getline(std::cin, answer)) answer.clear();
  std::string a = winpath::ToUpper(answer);
  // Only Y or YES, in any case, lets the operation go on; "y " with a trailing space cancels.
  if (a == "Y" || a == "YES") return;
  std::cout << "The operation was canceled by the user.\n";
  throw ExitRequest{1, ""};
}

// Four spaces before the name and between the columns, with "(Default)" for the unnamed value.
std::string ValueLine(const RegistryValue& v) {
  return "    " + (v.name.empty() ? std::string("(Default)") : v.name) + "    " + v.TypeName() + "    " +
         v.DisplayData();
}

// Walks the subtree depth-first: each key's full name, its values and a blank line, then each
// subkey with its name added to the display path.
void QueryTree(const RegistryKey& key, const std::string& display, std::string& out) {
  out += display + "\n";
  for (const RegistryValue& v : key.values) out += ValueLine(v) + "\n";
  out += "\n";
  for (const RegistryKey& sub : key.subkeys) QueryTree(sub, display + "\\" + sub.name, out);
}

// Returns how many keys in the subtree, this one included, hold a value of that name, and prints
// each of them.
int SearchValue(const RegistryKey& key, const std::string& display, const std::string& name,
                std::string& out) {
  int found = 0;
  if (const RegistryValue* v = key.FindValue(name)) {
    out += display + "\n" + ValueLine(*v) + "\n\n";
    found = 1;
  }
  for (const RegistryKey& sub : key.subkeys) found += SearchValue(sub, display + "\\" + sub.name, name, out);
  return found;
}

// All output is built in ANSI text in out and converted to UTF-8 once at the end. It opens with a
// blank line.
void Query(const RegArgs& a) {
  if (a.positional.size() != 1) Usage("reg query takes one KEY");
  KeyName name = ParseKey(a.positional[0]);
  RegistryKey root = LoadHive(name.hive);
  const RegistryKey* key = root.Find(name.path);
  if (!key) Fail(kNotFound);
  std::string out = "\n";
  if (a.value_name) {
    if (a.recurse) {
      // With both /v and /s, every key below is searched. A search with no match still prints its
      // summary but ends with exit code 1.
      int found = SearchValue(*key, name.display, *a.value_name, out);
      out += "End of search: " + std::to_string(found) + " match(es) found.\n";
      std::cout << AnsiToUtf8(out);
      if (found == 0) throw ExitRequest{1, ""};
      return;
    }
    const RegistryValue* v = key->FindValue(*a.value_name);
    // A missing unnamed value (/ve) is not an error: it is shown as not set, as the next lines do.
    if (!v && !a.value_name->empty()) Fail(kNotFound);
    out += name.display + "\n";
    out += v ? ValueLine(*v) : std::string("    (Default)    REG_SZ    (value not set)");
    out += "\n\n";
  } else if (a.recurse) {
    QueryTree(*key, name.display, out);
  } else {
    // With neither /v nor /s, the key's heading appears only if it has values. Subkeys follow as
    // bare full names without their values.
    if (!key->values.empty()) {
      out += name.display + "\n";
      for (const RegistryValue& v : key->values) out += ValueLine(v) + "\n";
      out += "\n";
    }
    for (const RegistryKey& sub : key->subkeys) out += name.display + "\\" + sub.name + "\n";
  }
  std::cout << AnsiToUtf8(out);
}

// Two lowercase hex digits per byte joined by commas, after head: head "hex:" and bytes {1, 171}
// give "hex:01,ab". The buffer holds two digits and the terminator.
std::string HexBytes(const std::string& head, const std::vector<uint8_t>& bytes) {
  std::string out = head;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof(buf), "%02x", bytes[i]);
    out += (i ? "," : "") + std::string(buf);
  }
  return out;
}

// UTF-16 little-endian plus a two-byte terminator: "A" gives 41 00 00 00.
std::vector<uint8_t> Utf16Z(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (char16_t unit : Utf16OfText(text)) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

std::optional<uint64_t> ParseNumber(const std::string& text, uint64_t max) {
  if (text.empty()) return std::nullopt;
  // The 0x prefix counts only with a digit after it, so "0x" alone is read as decimal and fails on
  // 'x'.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  uint64_t v = 0;
  for (size_t i = hex ? 2 : 0; i < text.size(); ++i) {
    char c = text[i];
    int d = c >= '0' && c <= '9'          ? c - '0'
            : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
    if (d < 0) return std::nullopt;
    uint64_t base = hex ? 16 : 10;
    // Rejects any digit that would take v past max before multiplying. With max 4294967295,
    // "4294967296" reaches v = 429496729 and d = 6; (4294967295 - 6) / 10 = 429496728 is less than
    // v, so it fails. "4294967295" has (4294967290) / 10 = 429496729, which is not less, so it
    // passes.
    if (v > (max - static_cast<uint64_t>(d)) / base) return std::nullopt;
    v = v * base + static_cast<uint64_t>(d);
  }
  return v;
}

// Only REG_SZ is built as a string. Every other type becomes the .reg-file text form of its data
// (hex(2):, hex(7):, dword:, hex(b):, hex:, hex(0):) and is handed over raw.
RegistryValue MakeValue(const std::string& name, const RegArgs& a) {
  std::string type = a.type.value_or("REG_SZ");
  std::string data = a.data.value_or("");
  if (type == "REG_SZ") return RegistryValue::MakeString(name, data);
  if (type == "REG_EXPAND_SZ") return RegistryValue::MakeRaw(name, HexBytes("hex(2):", Utf16Z(data)));
  if (type == "REG_MULTI_SZ") {
    // The default separator is the two characters backslash and zero, as typed on a command line,
    // not a NUL.
    std::string sep = a.separator.value_or("\\0");
    if (sep.empty()) Usage("the separator of /s may not be empty");
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    // pos <= data.size() lets a trailing separator add one more, empty, string: "a\0" gives "a"
    // then "". Empty data adds no strings, leaving only the list's closing 00 00.
    while (!data.empty() && pos <= data.size()) {
      size_t at = data.find(sep, pos);
      if (at == std::string::npos) at = data.size();
      std::vector<uint8_t> part = Utf16Z(data.substr(pos, at - pos));
      bytes.insert(bytes.end(), part.begin(), part.end());
      pos = at + sep.size();
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return RegistryValue::MakeRaw(name, HexBytes("hex(7):", bytes));
  }
  if (type == "REG_DWORD" || type == "REG_QWORD") {
    bool dword = type == "REG_DWORD";
    // Empty data counts as 0. The limit keeps a REG_DWORD within 32 bits, so 0x100000000 fails.
    std::optional<uint64_t> v = ParseNumber(data.empty() ? "0" : data, dword ? 0xFFFFFFFFull : ~0ull);
    if (!v) Fail("Invalid syntax. " + type + " data must be a decimal or 0x-prefixed hexadecimal number.");
    if (dword) {
      char buf[16];
      // Eight hex digits after "dword:": 255 gives "dword:000000ff". The 16-byte buffer holds
      // those 14 characters and the terminator.
      std::snprintf(buf, sizeof(buf), "dword:%08llx", static_cast<unsigned long long>(*v));
      return RegistryValue::MakeRaw(name, buf);
    }
    std::vector<uint8_t> bytes;
    // Lowest byte first: 0x0102 gives 02,01,00,00,00,00,00,00.
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(*v >> (8 * i)));
    return RegistryValue::MakeRaw(name, HexBytes("hex(b):", bytes));
  }
  if (type == "REG_BINARY" || type == "REG_NONE") {
    if (data.size() % 2)
      Fail("Invalid syntax. " + type + " data must be an even number of hexadecimal digits.");
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < data.size(); i += 2) {
      // Each pair of characters is parsed as a hex number up to 0xFF, so "0a1B" gives bytes 0a and
      // 1b, and any non-hex character fails.
      std::optional<uint64_t> b = ParseNumber("0x" + data.substr(i, 2), 0xFF);
      if (!b) Fail("Invalid syntax. " + type + " data must be hexadecimal digits.");
      bytes.push_back(static_cast<uint8_t>(*b));
    }
    return RegistryValue::MakeRaw(name, HexBytes(type == "REG_BINARY" ? "hex:" : "hex(0):", bytes));
  }
  // Usage never returns, so no value is returned after it.
  Usage("unsupported type " + type);
}

void Add(const RegArgs& a) {
  if (a.positional.size() != 1) Usage("reg add takes one KEY");
  KeyName name = ParseKey(a.positional[0]);
  // As with reg, data or a type without /v sets the unnamed value.
  std::optional<std::string> value_name = a.value_name;
  // No /v, /d or /t leaves value empty, so only the key path is created.
  if (!value_name && (a.data || a.type)) value_name = "";
  std::optional<RegistryValue> value;
  if (value_name) value = MakeValue(*value_name, a);
  // The question is asked only when the value already exists. Force was checked just above, so
  // Confirm gets false.
  if (value && !a.force) {
    RegistryKey root = LoadHive(name.hive);
    const RegistryKey* key = root.Find(name.path);
    if (key && key->FindValue(*value_name)) {
      std::string shown = value_name->empty() ? "(Default)" : *value_name;
      Confirm("Value " + shown + " exists, overwrite(Yes/No)?", false);
    }
  }
  // The key path is created whether or not a value is set, and the callback always reports a
  // change.
  UpdateHive(name.hive, [&](RegistryKey& root) {
    RegistryKey& key = root.Create(name.path);
    if (value) key.SetValue(*value);
    return true;
  });
  std::cout << kSuccess << "\n";
}

void Delete(const RegArgs& a) {
  if (a.positional.size() != 1) Usage("reg delete takes one KEY");
  KeyName name = ParseKey(a.positional[0]);
  RegistryKey current = LoadHive(name.hive);
  const RegistryKey* key = current.Find(name.path);
  // Missing keys and values fail before any question is asked.
  if (!key) Fail(kNotFound);
  if (a.value_name) {
    if (!key->FindValue(*a.value_name)) Fail(kNotFound);
    std::string shown = a.value_name->empty() ? "(Default)" : *a.value_name;
    Confirm("Delete the registry value " + shown + " (Yes/No)?", a.force);
  } else if (a.all_values) {
    // /va clears the key's values only; its subkeys stay.
    Confirm("Delete all values under the registry key " + name.display + " (Yes/No)?", a.force);
  } else {
    if (name.path.empty()) Fail("Access is denied. The root of a hive cannot be deleted.");
    Confirm("Permanently delete the registry key " + name.display + " (Yes/No)?", a.force);
  }
  // The hive is searched again inside the update, so done stays false, and the result is "not
  // found", if the key or value is gone or cannot be removed at that point.
  bool done = false;
  UpdateHive(name.hive, [&](RegistryKey& root) {
    if (!a.value_name && !a.all_values) return done = root.Remove(name.path);
    RegistryKey* k = root.Find(name.path);
    if (!k) return false;
    if (a.all_values) {
      k->values.clear();
      return done = true;
    }
    return done = k->RemoveValue(*a.value_name);
  });
  if (!done) Fail(kNotFound);
  std::cout << kSuccess << "\n";
}

void Export(const RegArgs& a) {
  if (a.positional.size() != 2) Usage("reg export takes KEY and FILE");
  KeyName name = ParseKey(a.positional[0]);
  const std::string file = WinPathOfArg(a.positional[1]);
  RegistryKey root = LoadHive(name.hive);
  const RegistryKey* key = root.Find(name.path);
  if (!key) Fail(kNotFound);
  // The question shows FILE as typed, not as converted. /y skips it.
  if (FileExists(file)) Confirm("File " + a.positional[1] + " already exists. Overwrite (Yes/No)?", a.force);
  // The file holds the header and then the key with its whole subtree, written from the ANSI text
  // as it is.
  std::string text = RegTextHeader();
  AppendRegText(text, name.display, *key);
  TFileStream out(file, fmCreate);
  out.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
  std::cout << kSuccess << "\n";
}

void Import(const RegArgs& a) {
  if (a.positional.size() != 1) Usage("reg import takes one FILE");
  const std::string file = WinPathOfArg(a.positional[0]);
  std::string text;
  {
    // The whole file is read into memory before any record is parsed or applied.
    TFileStream in(file, fmOpenRead | fmShareDenyWrite);
    text.resize(static_cast<size_t>(in.Size()));
    in.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
  }
  std::vector<RegRecord> records = ParseRegText(text, Environment::Current().FullPath(file));
  // Each hive the file touches is loaded and written once.
  RegistryBatch batch;
  // Hives are visited in a fixed order, local machine then current user, and one that no record
  // names is skipped.
  for (Hive hive : {Hive::LocalMachine, Hive::CurrentUser}) {
    bool touches = false;
    for (const RegRecord& rec : records) touches = touches || rec.hive == hive;
    if (!touches) continue;
    UpdateHive(hive, [&](RegistryKey& root) {
      ApplyRegRecords(root, hive, records);
      return true;
    });
  }
  batch.Commit();
  std::cout << kSuccess << "\n";
}

}  // namespace

void InstallReg(CLI::App& app) {
  auto* reg = app.add_subcommand(
      "reg",
      std::string("Query and change the registry hives the way the Windows reg command does.\nVerbs:\n") +
          kVerbs);
  // Everything after "reg" reaches remaining() unparsed by the command-line parser, so slash
  // options, their values and Windows paths get to ParseArgs as typed.
  reg->prefix_command();
  reg->allow_extras();
  reg->callback([reg] {
    RegArgs a = ParseArgs(reg->remaining());
    // The view is set before any verb runs, so each load and update of the hive uses the chosen
    // /reg: view.
    SetRegistryView(a.view);
    try {
      if (a.verb == "QUERY") return Query(a);
      if (a.verb == "ADD") return Add(a);
      if (a.verb == "DELETE") return Delete(a);
      if (a.verb == "EXPORT") return Export(a);
      if (a.verb == "IMPORT") return Import(a);
    } catch (const PlatformError& e) {
      // Platform errors from any verb become an ERROR: line and exit code 1, like Fail.
      Fail(DescribeError(e));
    }
    // Each known verb returns from the callback, so only an unknown verb gets here.
    Usage("unknown verb " + a.verb);
  });
}

}  // namespace tavora::tools
