/*
 * Implements the profile (INI) functions over IniDocument. Every read loads the whole file again
 * through LoadProfile, so nothing is cached between calls, and every call resolves its Windows
 * path with ProfileFilePath before the Environment maps it to a host path. Writes check their
 * arguments, then either record the change in this process's open ProfileBatch or rewrite the file
 * at once through UpdateFileLocked. UpdateFileLocked's callback receives the current text and
 * returns either the new text or nullopt to leave the file alone. The open batch is one static
 * pointer, set by the outermost ProfileBatch and cleared by its Commit or destructor.
 */
#include "platform/ProfileFile.h"

#include <unistd.h>

#include <limits>
#include <memory>
#include <unordered_map>

#include "platform/Environment.h"
#include "platform/LockedFile.h"
#include "platform/PlatformError.h"
#include "platform/WinPath.h"

namespace tavora {

namespace {

// Value of one hexadecimal digit, or -1 for any other character, which makes the caller reject the
// text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The hex prefix is tested before the sign, so "-0x10" takes the decimal path and fails on the
// "x". "0x" or "$" with no digits gives nullopt.
std::optional<int32_t> ParseIntegerText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool hex = false;
  if (text.front() == '$') {
    hex = true;
    text.remove_prefix(1);
  } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    hex = true;
    text.remove_prefix(2);
  }
  if (hex) {
    // Hexadecimal fills the 32 bits, so $FFFFFFFF is -1.
    if (text.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
      int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      v = v * 16 + static_cast<uint64_t>(d);
      // Checked after each digit so v cannot overflow; "$100000000" stops here.
      if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(v));
  }
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // The bound is one above the int32 maximum so that "-2147483648" survives until it is negated.
    // "2147483648" with no sign passes here but is rejected below.
    if (v > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(v);
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

// A PlatformError from path mapping or reading gives an empty document instead of propagating, as
// a missing file (nullopt text) does.
IniDocument LoadProfile(std::string_view file) {
  try {
    std::optional<std::string> text = ReadWholeFile(Environment::Current().HostPath(ProfileFilePath(file)));
    return IniDocument(text ? *text : std::string());
  } catch (const PlatformError&) {
    return IniDocument();
  }
}

std::optional<int32_t> ParseProfileInteger(std::string_view text) {
  return ParseIntegerText(text);
}

// Only a bare name (no backslash, slash or colon) goes into the Windows folder. "app.ini" becomes
// FullPath(WindowsDir + "\app.ini"), while "C:app.ini" and "sub\app.ini" go to FullPath as given.
std::string ProfileFilePath(std::string_view file) {
  Environment& env = Environment::Current();
  if (file.find_first_of("\\/:") == std::string_view::npos)
    return env.FullPath(env.WindowsDir() + "\\" + std::string(file));
  return env.FullPath(file);
}

std::optional<std::string> ReadProfileValue(std::string_view file, std::string_view section,
                                            std::string_view key) {
  return LoadProfile(file).Value(section, key);
}

std::string ReadProfileString(std::string_view file, std::string_view section, std::string_view key,
                              std::string_view default_value) {
  std::optional<std::string> v = ReadProfileValue(file, section, key);
  return v ? *v : std::string(default_value);
}

int32_t ReadProfileInteger(std::string_view file, std::string_view section, std::string_view key,
                           int32_t default_value) {
  std::optional<std::string> v = ReadProfileValue(file, section, key);
  // A missing key and a value that is not an integer both give the default.
  if (!v) return default_value;
  return ParseProfileInteger(*v).value_or(default_value);
}

bool ReadProfileBool(std::string_view file, std::string_view section, std::string_view key,
                     bool default_value) {
  // The default travels as 1 or 0, so text that is not an integer returns default_value unchanged;
  // "2" and "-1" read true.
  return ReadProfileInteger(file, section, key, default_value ? 1 : 0) != 0;
}

std::vector<std::string> ReadProfileSection(std::string_view file, std::string_view section) {
  return LoadProfile(file).Keys(section);
}

std::vector<std::string> ReadProfileSections(std::string_view file) {
  return LoadProfile(file).Sections();
}

// One open batch: the recorded changes grouped by host file, with by_host mapping a host path's
// native text to its index in files.
struct ProfileBatch::State {
  // BatchOfThisProcess compares this with getpid, because a forked child inherits the static
  // pointer but must not add to the parent's batch.
  pid_t pid = 0;  // a child made by fork writes outside its parent's batch
  struct Change {
    std::string section, key;
    std::optional<std::string> value;  // nullopt: remove the key
  };
  struct File {
    std::filesystem::path host;
    // The error text of the first change recorded for this file; Commit reports a failed write
    // with it.
    std::string message;
    std::vector<Change> changes;
  };
  std::vector<File> files;  // in the order of their first change
  std::unordered_map<std::string, size_t> by_host;
};

namespace {

// The outermost open batch, or null when none is open.
ProfileBatch::State*& ActiveProfileBatch() {
  static ProfileBatch::State* active = nullptr;
  return active;
}

// Null when no batch is open or when the open one was made in a parent process, so a child's
// writes go straight to the files.
ProfileBatch::State* BatchOfThisProcess() {
  ProfileBatch::State* batch = ActiveProfileBatch();
  return batch && batch->pid == ::getpid() ? batch : nullptr;
}

void Record(ProfileBatch::State& batch, const std::filesystem::path& host, const std::string& message,
            std::string_view section, std::string_view key, std::optional<std::string> value) {
  // try_emplace offers files.size() as the index, and it is kept only when the host is new, which
  // is exactly when the File is appended at that index. Later changes to the same host therefore
  // collect in one entry, in call order.
  auto [at, fresh] = batch.by_host.try_emplace(host.native(), batch.files.size());
  if (fresh) batch.files.push_back({host, message, {}});
  batch.files[at->second].changes.push_back({std::string(section), std::string(key), std::move(value)});
}

}  // namespace

ProfileBatch::ProfileBatch() {
  // state_ stays null, so this object's destructor and Commit do nothing, and its writes go to the
  // outer batch.
  if (ActiveProfileBatch()) return;  // joins the open batch
  state_ = new State;
  state_->pid = ::getpid();
  ActiveProfileBatch() = state_;
}

ProfileBatch::~ProfileBatch() {
  if (!state_) return;
  // Ending without Commit discards the recorded changes; the active pointer is cleared only while
  // it still names this batch.
  if (ActiveProfileBatch() == state_) ActiveProfileBatch() = nullptr;
  delete state_;
}

void ProfileBatch::Commit() {
  if (!state_) return;
  // Ownership moves to a local and the batch closes before any write. A throw from
  // UpdateFileLocked therefore still frees the state, and later writes go straight to the files.
  std::unique_ptr<State> batch(state_);
  state_ = nullptr;
  ActiveProfileBatch() = nullptr;
  for (const State::File& file : batch->files) {
    UpdateFileLocked(
        file.host,
        [&](const std::optional<std::string>& old_text) -> std::optional<std::string> {
          bool writes = false;
          for (const State::Change& change : file.changes) writes = writes || change.value.has_value();
          // A missing file that would only lose keys stays missing.
          if (!old_text && !writes) return std::nullopt;
          IniDocument doc(old_text ? *old_text : std::string());
          for (const State::Change& change : file.changes) {
            if (change.value)
              doc.Set(change.section, change.key, *change.value);
            else
              doc.Remove(change.section, change.key);
          }
          std::string text = doc.Text();
          // When the changes give back the same text, nullopt leaves the file untouched.
          if (old_text && text == *old_text) return std::nullopt;
          return text;
        },
        file.message);
  }
}

void WriteProfileString(std::string_view file, std::string_view section, std::string_view key,
                        std::string_view value) {
  std::string full = ProfileFilePath(file);
  std::string message = FormatMessage("Unable to write to %s", full);
  // Every check runs before a batch records the change, so a bad name or value throws at the call
  // rather than at Commit.
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value))
    throw PlatformError(message + ". A line break cannot be stored in a profile file");
  std::filesystem::path host;
  try {
    host = Environment::Current().HostPath(full);
  } catch (const PlatformError& e) {
    throw PlatformError(message + ". " + e.what());
  }
  if (!winpath::IsValidName(winpath::NamePart(full))) throw PlatformError(message + ". Invalid file name");
  if (ProfileBatch::State* batch = BatchOfThisProcess()) {
    Record(*batch, host, message, section, key, std::string(value));
    return;
  }
  UpdateFileLocked(
      host,
      [&](const std::optional<std::string>& old_text) -> std::optional<std::string> {
        // A missing file starts from empty text, which is how a new file gets created. The text is
        // always returned, so the file is rewritten even when it is unchanged.
        IniDocument doc(old_text ? *old_text : std::string());
        doc.Set(section, key, value);
        return doc.Text();
      },
      message);
}

bool DeleteProfileKey(std::string_view file, std::string_view section, std::string_view key) {
  std::string full = ProfileFilePath(file);
  std::string message = FormatMessage("Unable to write to %s", full);
  std::filesystem::path host;
  try {
    host = Environment::Current().HostPath(full);
  } catch (const PlatformError& e) {
    throw PlatformError(message + ". " + e.what());
  }
  bool removed = false;
  std::error_code ec;
  // A missing path, a folder, or an error during the check returns false with no write and no
  // throw.
  if (!std::filesystem::is_regular_file(host, ec)) return false;
  if (ProfileBatch::State* batch = BatchOfThisProcess()) {
    Record(*batch, host, message, section, key, std::nullopt);
    // In a batch the result only tells that the file exists; whether the key was there is known
    // only at Commit.
    return true;
  }
  UpdateFileLocked(
      host,
      [&](const std::optional<std::string>& old_text) -> std::optional<std::string> {
        if (!old_text) return std::nullopt;
        IniDocument doc(*old_text);
        removed = doc.Remove(section, key);
        // When nothing was removed, nothing is written, and removed stays false for the return.
        if (!removed) return std::nullopt;
        return doc.Text();
      },
      message);
  return removed;
}

}  // namespace tavora
