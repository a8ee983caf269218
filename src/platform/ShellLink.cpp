/*
 * Builds and parses .lnk shell link bytes, and saves or loads them at Windows paths through the
 * current Environment. EncodeShellLink writes a fixed header, an optional LinkInfo from
 * EncodeLinkInfo and the counted strings. DecodeShellLink walks the same layout through Reader,
 * which bounds-checks every access and throws PlatformError, and hands the LinkInfo to
 * DecodeLinkInfo. SaveShellLink first fills the header's attributes, times and size from the
 * target via ExamineTarget, then encodes the link and writes it through a temporary file that is
 * renamed into place. LoadShellLink reads the whole file, up to a size cap, and decodes it.
 */
#include "platform/ShellLink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/UniqueFd.h"
#include "platform/WinPath.h"

namespace fs = std::filesystem;

namespace tavora {

namespace {

// The header is 76 bytes: size, class ID, flags, attributes, three 64-bit times, file size, icon
// index, show command, hot key and reserved fields, which EncodeShellLink writes in that order.
constexpr uint32_t kHeaderSize = 0x4C;
// 00021401-0000-0000-C000-000000000046 in its stored byte order.
constexpr std::array<uint8_t, 16> kLinkClsid = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Bits of the header flags word. The string blocks always follow in the fixed order name, relative
// path, working folder, arguments and icon location, each present only when its bit is set.
enum LinkFlag : uint32_t {
  kHasLinkTargetIdList = 0x01,
  kHasLinkInfo = 0x02,
  kHasName = 0x04,
  kHasRelativePath = 0x08,
  kHasWorkingDir = 0x10,
  kHasArguments = 0x20,
  kHasIconLocation = 0x40,
  kIsUnicode = 0x80,
};

// A LinkInfo header of 0x1C bytes ends with the ANSI suffix offset at 24. One of 0x24 bytes adds
// the Unicode path and suffix offsets at 0x1C and 0x20.
constexpr uint32_t kLinkInfoHeaderSize = 0x1C;
constexpr uint32_t kLinkInfoUnicodeHeaderSize = 0x24;
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x01;
constexpr uint32_t kCommonNetworkRelativeLink = 0x02;
constexpr uint32_t kDriveFixed = 3;
constexpr uint32_t kVolumeIdHeaderSize = 0x10;

// Little-endian writers that append to out. PutAt32 instead overwrites four bytes already present,
// so at + 4 must not exceed out.size().
void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put64(std::string& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}
void PutAt32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Runs for every string before any byte is encoded, so a bad field never yields a partial link.
void CheckString(std::string_view what, std::string_view text, size_t limit) {
  if (text.size() > limit) throw PlatformError("Shell link " + std::string(what) + " is too long");
  if (text.find('\0') != std::string_view::npos)
    throw PlatformError("Shell link " + std::string(what) + " holds a NUL character");
}

// Each drive gets a serial number of its own, so a link to C: and one to Z: tell their volumes apart.
uint32_t DriveSerial(std::string_view target) {
  // The low byte is the case-folded drive letter, or 'c' when the target has no drive prefix, as
  // with a UNC path.
  char drive = target.size() >= 2 && target[1] == ':' ? winpath::FoldCase(target[0]) : 'c';
  return 0x7A0A0000u | static_cast<uint8_t>(drive);
}

// Appends the UTF-16 form little-endian, then a two-byte zero terminator.
void PutUtf16Z(std::string& out, std::string_view ansi) {
  for (char16_t c : AnsiToUtf16(ansi)) Put16(out, c);
  Put16(out, 0);
}

bool HasHighByte(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// The ANSI local base path always; a target with characters outside ASCII gets the Unicode
// forms of the path and the (empty) suffix too (a LinkInfo header of 0x24 bytes), as Windows
// writes them, so a reader does not depend on its ANSI code page.
std::string EncodeLinkInfo(std::string_view target) {
  const bool unicode = HasHighByte(target);
  const uint32_t header_size = unicode ? kLinkInfoUnicodeHeaderSize : kLinkInfoHeaderSize;
  // The header is laid down as zeros first, so PutAt32 can patch each offset field as its part is
  // appended.
  std::string info(header_size, '\0');
  PutAt32(info, 4, header_size);
  PutAt32(info, 8, kVolumeIdAndLocalBasePath);
  PutAt32(info, 12, static_cast<uint32_t>(info.size()));  // VolumeID
  Put32(info, kVolumeIdHeaderSize + 1);                   // an empty volume label follows
  Put32(info, kDriveFixed);
  Put32(info, DriveSerial(target));
  Put32(info, kVolumeIdHeaderSize);
  info += '\0';
  PutAt32(info, 16, static_cast<uint32_t>(info.size()));  // LocalBasePath
  info.append(target).push_back('\0');
  PutAt32(info, 20, 0);                                   // no network link
  PutAt32(info, 24, static_cast<uint32_t>(info.size()));  // CommonPathSuffix: empty
  info += '\0';
  if (unicode) {
    if (info.size() % 2) info += '\0';
    PutAt32(info, 28, static_cast<uint32_t>(info.size()));  // LocalBasePathUnicode
    PutUtf16Z(info, target);
    PutAt32(info, 32, static_cast<uint32_t>(info.size()));  // CommonPathSuffixUnicode: empty
    Put16(info, 0);
  }
  // The total size goes in last, once every part is appended; DecodeShellLink skips the LinkInfo
  // by this value.
  PutAt32(info, 0, static_cast<uint32_t>(info.size()));
  return info;
}

// Bounds-checked little-endian reading of the whole link.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  [[noreturn]] static void Fail(const std::string& why) { throw PlatformError("Invalid shell link: " + why); }
  void Need(size_t at, size_t n, const char* what) const {
    // The test is written as n > size - at rather than at + n > size, so a huge n cannot wrap
    // around and pass.
    if (at > bytes_.size() || n > bytes_.size() - at) Fail(std::string(what) + " runs past the end");
  }
  uint32_t U16(size_t at) const {
    Need(at, 2, "a field");
    return Byte(at) | Byte(at + 1) << 8;
  }
  uint32_t U32(size_t at) const {
    Need(at, 4, "a field");
    return Byte(at) | Byte(at + 1) << 8 | Byte(at + 2) << 16 | static_cast<uint32_t>(Byte(at + 3)) << 24;
  }
  uint64_t U64(size_t at) const { return U32(at) | static_cast<uint64_t>(U32(at + 4)) << 32; }
  std::string_view Bytes(size_t at, size_t n, const char* what) const {
    Need(at, n, what);
    return bytes_.substr(at, n);
  }
  // A NUL-terminated ANSI string starting at `at` and ending before `end`.
  std::string AnsiZ(size_t at, size_t end, const char* what) const {
    // An empty range fails at once. Each caller has already checked that end lies within the
    // bytes.
    if (at >= end) Fail(std::string(what) + " lies outside its structure");
    std::string_view area = bytes_.substr(at, end - at);
    size_t nul = area.find('\0');
    if (nul == std::string_view::npos) Fail(std::string(what) + " has no terminating NUL");
    return std::string(area.substr(0, nul));
  }
  // Reads 16-bit units until a zero unit. A unit that would cross end fails, and AnsiFromUtf16
  // turns the collected text into ANSI.
  std::string UnicodeZ(size_t at, size_t end, const char* what) const {
    std::u16string text;
    for (size_t p = at;; p += 2) {
      if (p + 2 > end) Fail(std::string(what) + " has no terminating NUL");
      char16_t c = static_cast<char16_t>(U16(p));
      if (c == 0) break;
      text += c;
    }
    return AnsiFromUtf16(text);
  }
  size_t Size() const { return bytes_.size(); }

 private:
  uint32_t Byte(size_t at) const { return static_cast<uint8_t>(bytes_[at]); }
  std::string_view bytes_;
};

// Returns the target path held by the LinkInfo at start. This is the local base path, or else the
// network share name, joined with the common path suffix; it is empty when neither location flag
// is set. Sizes and offsets are checked against this LinkInfo's own size, so no field can reach
// into the strings after it.
std::string DecodeLinkInfo(const Reader& r, size_t start) {
  uint32_t size = r.U32(start);
  uint32_t header_size = r.U32(start + 4);
  if (size < kLinkInfoHeaderSize || header_size < kLinkInfoHeaderSize || header_size > size)
    Reader::Fail("bad LinkInfo size");
  r.Need(start, size, "the LinkInfo");
  size_t end = start + size;
  uint32_t flags = r.U32(start + 8);
  auto offset = [&](size_t field) -> size_t {
    uint32_t off = r.U32(start + field);
    // A valid offset points past the 0x1C-byte header and inside the LinkInfo. Zero, which means
    // absent, also fails here, so callers test for zero first.
    if (off < kLinkInfoHeaderSize || off >= size) Reader::Fail("a LinkInfo offset lies outside it");
    return start + off;
  };
  bool unicode = header_size >= 0x24;
  std::string base;
  if (flags & kVolumeIdAndLocalBasePath) {
    // A Unicode header whose Unicode path offset is zero falls back to the ANSI path at offset 16.
    if (unicode && r.U32(start + 0x1C) != 0)
      base = r.UnicodeZ(offset(0x1C), end, "the local base path");
    else
      base = r.AnsiZ(offset(16), end, "the local base path");
  } else if (flags & kCommonNetworkRelativeLink) {
    size_t net = offset(20);
    uint32_t net_size = r.U32(net);
    // The network structure must span at least 0x14 bytes and end within the LinkInfo before its
    // name offset is trusted.
    if (net_size < 0x14 || net_size > end - net) Reader::Fail("bad network link size");
    uint32_t name_off = r.U32(net + 8);
    if (name_off >= net_size) Reader::Fail("the share name lies outside its structure");
    base = r.AnsiZ(net + name_off, net + net_size, "the share name");
  } else {
    return {};
  }
  std::string suffix;
  if (unicode && header_size >= 0x24 && r.U32(start + 0x20) != 0)
    suffix = r.UnicodeZ(offset(0x20), end, "the common path suffix");
  else if (r.U32(start + 24) != 0)
    suffix = r.AnsiZ(offset(24), end, "the common path suffix");
  // Example: base \\srv\share and suffix docs\a.txt give \\srv\share\docs\a.txt. A base that
  // already ends in a backslash gets none added.
  if (!suffix.empty() && !base.empty() && base.back() != '\\') base += '\\';
  return base + suffix;
}

// The header fields that SaveShellLink takes from a target that exists.
struct HostTarget {
  uint32_t attributes = 0;
  uint64_t creation = 0, access = 0, write = 0;
  uint32_t size = 0;
};

// Converts Unix time to FILETIME. Zero seconds gives 116444736000000000, times before 1601 give 0,
// and remainders under 100 ns are dropped.
uint64_t FileTimeOf(int64_t seconds, uint32_t nanoseconds) {
  constexpr int64_t kEpochDelta = 11644473600;  // seconds from 1601 to 1970
  if (seconds + kEpochDelta < 0) return 0;
  return static_cast<uint64_t>(seconds + kEpochDelta) * 10000000u + nanoseconds / 100;
}

// Fills out only when the target exists both to GetFileAttributes and to statx on its host path.
// Any PlatformError, such as one from HostPath, yields false before out is touched.
bool ExamineTarget(std::string_view target, HostTarget& out) {
  if (target.empty()) return false;
  try {
    uint32_t attributes = GetFileAttributes(target);
    if (attributes == 0xFFFFFFFFu) return false;
    struct statx sx {};
    fs::path host = Environment::Current().HostPath(target);
    if (::statx(AT_FDCWD, host.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    out.attributes = attributes;
    out.write = FileTimeOf(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    out.access = FileTimeOf(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    // Where the file system keeps no birth time (or reports it as zero), the last write is the
    // best stand-in.
    const bool has_birth =
        (sx.stx_mask & STATX_BTIME) && (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0);
    out.creation = has_birth ? FileTimeOf(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec) : out.write;
    // A folder records size 0. A file over 4 GiB keeps only the low 32 bits of its size.
    out.size = (attributes & faDirectory) ? 0 : static_cast<uint32_t>(sx.stx_size);
    return true;
  } catch (const PlatformError&) {
    return false;
  }
}

}  // namespace

// The five counted strings carry 16-bit counts, hence their 0xFFFF limit. kHasLinkTargetIdList is
// never set, so no ID list is written and the LinkInfo directly follows the header.
std::string EncodeShellLink(const ShellLink& link) {
  CheckString("target", link.target, 0xFFFFFFF);
  CheckString("name", link.description, 0xFFFF);
  CheckString("relative path", link.relative_path, 0xFFFF);
  CheckString("working folder", link.working_directory, 0xFFFF);
  CheckString("arguments", link.arguments, 0xFFFF);
  CheckString("icon location", link.icon_location, 0xFFFF);

  // The strings in their Unicode form, as Windows and Wine write them: a reader needs no code page.
  uint32_t flags = kIsUnicode;
  // An empty target writes no LinkInfo at all.
  if (!link.target.empty()) flags |= kHasLinkInfo;
  if (!link.description.empty()) flags |= kHasName;
  if (!link.relative_path.empty()) flags |= kHasRelativePath;
  if (!link.working_directory.empty()) flags |= kHasWorkingDir;
  if (!link.arguments.empty()) flags |= kHasArguments;
  if (!link.icon_location.empty()) flags |= kHasIconLocation;

  std::string out;
  Put32(out, kHeaderSize);
  out.append(reinterpret_cast<const char*>(kLinkClsid.data()), kLinkClsid.size());
  Put32(out, flags);
  Put32(out, link.file_attributes);
  Put64(out, link.creation_time);
  Put64(out, link.access_time);
  Put64(out, link.write_time);
  Put32(out, link.file_size);
  // The signed icon index is stored as its 32-bit two's-complement pattern, which the cast in
  // DecodeShellLink undoes.
  Put32(out, static_cast<uint32_t>(link.icon_index));
  Put32(out, link.show_command);
  Put16(out, 0);  // no hot key
  Put16(out, 0);
  Put32(out, 0);
  Put32(out, 0);

  if (flags & kHasLinkInfo) out += EncodeLinkInfo(link.target);
  // This order must match the reader's pair list. Each string is a 16-bit count of UTF-16 units
  // followed by those units, with no terminator.
  for (const std::string* text : {&link.description, &link.relative_path, &link.working_directory,
                                  &link.arguments, &link.icon_location}) {
    if (text->empty()) continue;
    const std::u16string units = AnsiToUtf16(*text);
    Put16(out, static_cast<uint32_t>(units.size()));
    for (char16_t c : units) Put16(out, c);
  }
  Put32(out, 0);  // terminal block: no extra data
  return out;
}

ShellLink DecodeShellLink(std::string_view bytes) {
  Reader r(bytes);
  // The size check also guarantees that every fixed header field read below, up to offset 60, lies
  // within the bytes.
  if (bytes.size() < kHeaderSize || r.U32(0) != kHeaderSize) Reader::Fail("no link header");
  if (std::memcmp(bytes.data() + 4, kLinkClsid.data(), kLinkClsid.size()) != 0)
    Reader::Fail("not the shell link class");
  ShellLink link;
  uint32_t flags = r.U32(20);
  link.link_flags = flags;
  link.file_attributes = r.U32(24);
  link.creation_time = r.U64(28);
  link.access_time = r.U64(36);
  link.write_time = r.U64(44);
  link.file_size = r.U32(52);
  link.icon_index = static_cast<int32_t>(r.U32(56));
  link.show_command = r.U32(60);

  size_t pos = kHeaderSize;
  if (flags & kHasLinkTargetIdList) {
    // The ID list is skipped unread: a 16-bit size, then that many bytes.
    uint32_t id_list_size = r.U16(pos);
    r.Need(pos + 2, id_list_size, "the target ID list");
    pos += 2 + id_list_size;
  }
  if (flags & kHasLinkInfo) {
    link.target = DecodeLinkInfo(r, pos);
    // The LinkInfo's own size field, which DecodeLinkInfo has already checked to fit, moves pos
    // past it.
    pos += r.U32(pos);
  }
  const bool unicode = flags & kIsUnicode;
  for (auto [flag, field] :
       {std::pair{kHasName, &link.description}, std::pair{kHasRelativePath, &link.relative_path},
        std::pair{kHasWorkingDir, &link.working_directory}, std::pair{kHasArguments, &link.arguments},
        std::pair{kHasIconLocation, &link.icon_location}}) {
    if (!(flags & flag)) continue;
    // In Unicode links the count is in 16-bit units, so a count of 3 takes 6 bytes. Otherwise the
    // count is in bytes.
    uint32_t count = r.U16(pos);
    pos += 2;
    if (unicode) {
      std::string_view raw = r.Bytes(pos, size_t{count} * 2, "a string");
      std::u16string text;
      for (size_t i = 0; i < count; ++i)
        text += static_cast<char16_t>(static_cast<uint8_t>(raw[2 * i]) | static_cast<uint8_t>(raw[2 * i + 1])
                                                                             << 8);
      *field = AnsiFromUtf16(text);
      pos += size_t{count} * 2;
    } else {
      *field = std::string(r.Bytes(pos, count, "a string"));
      pos += count;
    }
  }
  // Anything after the last string, such as extra data blocks, is left unread.
  return link;
}

// Checks the name, fills the header from the target and encodes the link. It then writes a
// temporary file in the same folder and renames it over the path, so the new link appears in a
// single rename within one file system.
void SaveShellLink(std::string_view link_path, const ShellLink& link) {
  Environment& env = Environment::Current();
  std::string full;
  try {
    full = env.FullPath(link_path);
  } catch (const PlatformError&) {
    // The raw path is kept only so the error message can name it.
    full = std::string(link_path);
  }
  const std::string message = "Cannot create file " + full;
  // A null reason gives the bare message.
  auto fail = [&](const char* why) { throw PlatformError(why ? message + ". " + why : message); };
  if (!winpath::IsValidName(winpath::NamePart(full))) fail("The name is not a valid file name");

  ShellLink data = link;
  HostTarget target;
  // When the target cannot be examined, the caller's header fields are kept.
  if (ExamineTarget(link.target, target)) {
    data.file_attributes = target.attributes;
    data.creation_time = target.creation;
    data.access_time = target.access;
    data.write_time = target.write;
    data.file_size = target.size;
  }
  std::string bytes = EncodeShellLink(data);

  fs::path host;
  try {
    host = env.HostPath(full);
  } catch (const PlatformError&) {
    fail("The drive is not mapped");
  }
  fs::path folder = host.parent_path();
  struct stat st {};
  // stat follows symbolic links, so a folder reached through one counts as existing.
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) fail("The folder does not exist");
  // lstat: a symbolic link standing at the path is the file we replace, not a way elsewhere.
  if (::lstat(host.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) fail("It is a folder");
    if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) fail("The file is read-only");
  }

  std::string tmp_name = ".";
  // Example: Doc.lnk gets .Doc.lnk.tavora-XXXXXX, and mkostemp replaces the Xs. The leading dot
  // keeps the file out of ordinary host listings.
  tmp_name.append(host.filename().string()).append(".tavora-XXXXXX");
  std::string tmpl = (folder / tmp_name).string();
  UniqueFd tmp(::mkostemp(tmpl.data(), O_CLOEXEC));
  if (tmp.get() < 0) fail(std::strerror(errno));
  auto discard = [&](int err) {
    ::unlink(tmpl.c_str());
    fail(std::strerror(err));
  };
  // The umask can only be read by setting it, so it is set to 0 and restored at once. The file
  // then gets the mode a plain create would give, not mkostemp's 0600.
  mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(tmp.get(), 0666 & ~mask) != 0) discard(errno);
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(tmp.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes would loop forever, so it is treated as EIO.
    if (n <= 0) discard(n < 0 ? errno : EIO);
    done += static_cast<size_t>(n);
  }
  // The data is synced before the rename, so the final name never refers to a file whose bytes
  // have not reached the disk.
  if (::fsync(tmp.get()) != 0) discard(errno);
  // release hands the descriptor over, so UniqueFd does not close it a second time. A failed close
  // still discards the temporary file.
  if (::close(tmp.release()) != 0) discard(errno);
  // A failed rename leaves the old file in place and removes the temporary one.
  if (::rename(tmpl.c_str(), host.c_str()) != 0) discard(errno);
}

ShellLink LoadShellLink(std::string_view link_path) {
  Environment& env = Environment::Current();
  // Errors from FullPath and HostPath propagate unchanged.
  std::string full = env.FullPath(link_path);
  fs::path host = env.HostPath(full);
  std::string bytes;
  UniqueFd fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw PlatformError("Cannot open file " + full);
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw PlatformError("Cannot read file " + full);
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    // The cap is tested after each append, so up to 64 MiB plus one 64 KiB chunk may be held
    // before the error.
    if (bytes.size() > (64u << 20)) throw PlatformError("Invalid shell link: " + full + " is too large");
  }
  return DecodeShellLink(bytes);
}

}  // namespace tavora
