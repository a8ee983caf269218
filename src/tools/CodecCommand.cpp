// tavora codec: runs one codec over a host file (or standard input) through ProcessStream, the
// way an archive entry is coded, for tests, benchmarks and comparisons with other LHA tools.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/CodecState.h"
#include "archive/ProcessStream.h"
#include "platform/PlatformError.h"
#include "platform/Stream.h"
#include "tools/Command.h"

namespace tavora::tools {
namespace {

// A host file descriptor as an output stream; writes go straight through, so the only buffer is
// the codec's own 8 KB one. A file it created is removed again unless the work is kept: a failed
// run must not leave an empty or cut-off output that looks like a result.
class THostOutput : public TStream {
 public:
  // When path is "-", the stream writes to standard output and owned_ stays false, so the
  // destructor neither closes nor removes it. Otherwise the file is created or truncated, and
  // errno is saved before the message is built, because building the string could change it.
  explicit THostOutput(const std::string& path) : path_(path) {
    if (path == "-") {
      fd_ = STDOUT_FILENO;
    } else {
      fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd_ < 0) {
        const int code = errno;
        throw PlatformError("Cannot create file " + path, HostReason(code), code);
      }
      owned_ = true;
    }
  }
  // Runs on every way out of RunCodec, including an exception from ProcessStream. An owned file
  // that was never marked with Keep is closed and then unlinked.
  ~THostOutput() override {
    if (!owned_) return;
    ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }
  // RunCodec calls this only after ProcessStream has returned normally, so only a finished run
  // keeps its output.
  void Keep() { kept_ = true; }
  THostOutput(const THostOutput&) = delete;
  THostOutput& operator=(const THostOutput&) = delete;

  int32_t Read(void*, int32_t) override { return 0; }
  // Loops until all count bytes are written and retries on EINTR. Any other error, or a write of
  // zero bytes, ends the loop, and the shorter count is both returned and added to written_.
  // Example: count 8192, a first write of 5000 and a second of 3192 give 8192.
  int32_t Write(const void* buffer, int32_t count) override {
    const auto* p = static_cast<const char*>(buffer);
    int32_t done = 0;
    while (done < count) {
      ssize_t n = ::write(fd_, p + done, static_cast<size_t>(count - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<int32_t>(n);
    }
    written_ += done;
    return done;
  }
  // The only query answered is a zero offset from Current or End, which reports the bytes written
  // so far. Every other seek throws.
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    if (offset == 0 && origin != SeekOrigin::Begin) return written_;
    throw std::runtime_error("Stream seek error");
  }
  void SetSize(int64_t) override { throw std::runtime_error("Stream size error"); }

 private:
  std::string path_;
  int fd_ = -1;
  bool owned_ = false;
  bool kept_ = false;
  int64_t written_ = 0;
};

// A host file as the codec's source, read in the codec's own 8 KB blocks; standard input is
// taken whole first, as ProcessStream needs the size of its source up front.
class THostInput : public TStream {
 public:
  // For "-", all of standard input is buffered. For a named path, fstat decides the mode: a
  // regular file is read straight from its descriptor, with its size taken from st_size. A failed
  // fstat or a non-regular file, such as a pipe, is read whole into data_ and then closed. That
  // leaves fd_ at -1, which Read treats as buffered mode.
  explicit THostInput(const std::string& path) {
    if (path == "-") {
      ReadAll(STDIN_FILENO, path);
      return;
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      const int code = errno;
      throw PlatformError("Cannot open file " + path, HostReason(code), code);
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      ReadAll(fd_, path);
      ::close(fd_);
      fd_ = -1;
      return;
    }
    size_ = st.st_size;
  }
  ~THostInput() override {
    if (fd_ >= 0) ::close(fd_);
  }
  THostInput(const THostInput&) = delete;
  THostInput& operator=(const THostInput&) = delete;

  int64_t Length() const { return size_; }
  // In buffered mode this copies min(count, size_ - pos_) bytes, which is 0 at the end. Example:
  // size_ 10000, pos_ 8192 and count 8192 give n = 1808. In descriptor mode one read may return
  // fewer than count bytes; EINTR is retried and any other error throws.
  int32_t Read(void* buffer, int32_t count) override {
    if (fd_ < 0) {
      auto n = static_cast<int32_t>(std::min<int64_t>(count, size_ - pos_));
      std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
      pos_ += n;
      return n;
    }
    for (;;) {
      ssize_t n = ::read(fd_, buffer, static_cast<size_t>(count));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::runtime_error(std::string("Stream read error: ") + std::strerror(errno));
      pos_ += n;
      return static_cast<int32_t>(n);
    }
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  // Answers only the position query, returning pos_, and refuses real seeks in the same way as
  // THostOutput.
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    if (offset == 0 && origin != SeekOrigin::Begin) return pos_;
    throw std::runtime_error("Stream seek error");
  }
  void SetSize(int64_t) override { throw std::runtime_error("Stream size error"); }

 private:
  // Reads 64 KiB chunks until end of input, retrying on EINTR and appending each chunk. size_
  // becomes the total, and pos_ stays at 0.
  void ReadAll(int fd, const std::string& path) {
    char block[65536];
    for (;;) {
      ssize_t n = ::read(fd, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::runtime_error("Cannot read " + path + ": " + std::strerror(errno));
      if (n == 0) break;
      data_.insert(data_.end(), block, block + n);
    }
    size_ = static_cast<int64_t>(data_.size());
  }

  int fd_ = -1;
  std::vector<uint8_t> data_;
  int64_t size_ = 0;
  int64_t pos_ = 0;
};

// Maps the --method names to codec values. The CLI check allows only these four names, so
// kMethods.at in RunCodec always finds the key.
const std::map<std::string, TCompressionMethod> kMethods = {
    {"none", coNone}, {"rle", coRLE}, {"lh5", coLZH5}, {"lzh", coLZH}};

// A size of -1 means --size was not given. The key stays as text so that ParseKey can quote the
// exact input in its error.
struct CodecOptions {
  std::string method = "lh5";
  std::string in;
  std::string out;
  int64_t size = -1;
  std::string key = "0";
  bool scrambled = false;
  bool verbose = false;
};

// Base 0 lets stoull read decimal and 0x hex. used must cover the whole text, so "12abc" is
// refused, and so is any value above 32 bits. Every failure, including stoull's own exceptions,
// becomes a UsageError, which gives exit 2. Example: "0x10" gives 16.
uint32_t ParseKey(const std::string& text) {
  try {
    size_t used = 0;
    unsigned long long v = std::stoull(text, &used, 0);
    if (used != text.size() || v > 0xFFFFFFFFull) throw std::out_of_range(text);
    return static_cast<uint32_t>(v);
  } catch (const std::exception&) {
    throw UsageError("--key must be a 32-bit number (decimal or 0x hex), not \"" + text + "\"");
  }
}

// All usage checks, the key parse among them, run before any file is opened. The source is opened
// before the destination, so a bad option or a missing input never creates OUT.
void RunCodec(const CodecOptions& o, bool expanding) {
  TCompressionMethod method = kMethods.at(o.method);
  // Decoding lh5 or lzh needs the size of the plain data; rle and none can decode without it.
  if (expanding && method == coLZH5 && o.size < 0) throw UsageError("decoding lh5 needs --size N");
  if (expanding && method == coLZH && o.size < 0) throw UsageError("decoding lzh needs --size N");
  // ProcessStream takes the size as int32_t, so a larger value is refused here rather than
  // truncated.
  if (o.size > std::numeric_limits<int32_t>::max()) throw UsageError("--size is larger than an entry can be");
  const uint32_t key = ParseKey(o.key);
  THostInput source(o.in);
  if (source.Length() > std::numeric_limits<int32_t>::max())
    throw std::runtime_error(o.in + " is larger than an archive entry can be");
  const auto source_size = static_cast<int32_t>(source.Length());
  THostOutput dest(o.out);
  TCompThreadSafety work;
  int32_t checksum = 0;
  // An unset size (-1) is passed as 0, which is what encoding and rle/none decoding receive.
  int32_t result =
      ProcessStream(work, dest, source, source_size, static_cast<int32_t>(std::max<int64_t>(o.size, 0)),
                    method, checksum, expanding, o.scrambled, key, nullptr);
  dest.Keep();
  if (o.verbose) {
    // When the data goes to standard output, the report goes to standard error so that it does not
    // mix into the stream.
    std::ostream& report = o.out == "-" ? std::cerr : std::cout;
    // A decode reports its output count from work.bytes_written, while an encode reports
    // ProcessStream's return value.
    report << (expanding ? "decoded " : "encoded ") << source_size << " -> "
           << (expanding ? work.bytes_written : result) << " bytes, checksum "
           << static_cast<uint32_t>(checksum) << "\n";
  }
}

}  // namespace

// require_subcommand(1) makes a bare "codec" a usage error, so exactly one of encode or decode
// must follow. The option structs are static because CLI11 writes into them during parsing, and
// the callbacks read them after this function has returned.
void InstallCodec(CLI::App& app) {
  auto* codec = app.add_subcommand("codec", "Encode or decode raw data with one of the archive codecs");
  codec->require_subcommand(1);
  static CodecOptions encode_options, decode_options;
  // Adds the options that encode and decode share; only the help text for --key differs between
  // them.
  auto add_common = [](CLI::App* cmd, CodecOptions& o, const char* key_help) {
    cmd->add_option("--method", o.method, "Codec: lh5, lzh, rle or none")
        ->check(CLI::IsMember({"lh5", "lzh", "rle", "none"}))
        ->default_str("lh5");
    cmd->add_option("IN", o.in, "Input file on the host, - for standard input")->required();
    cmd->add_option("OUT", o.out, "Output file on the host, - for standard output")->required();
    cmd->add_option("--key", o.key, key_help)->default_str("0");
    cmd->add_flag("--verbose,-v", o.verbose,
                  "Print the sizes and the checksum (the byte sum of the plain data)");
  };
  auto* encode =
      codec->add_subcommand("encode", "Compress IN into a raw stream OUT (exit 1 when it does not pay)");
  add_common(encode, encode_options,
             "Key: encoding scrambles the output with it (see --scrambled of decode)");
  encode->callback([] { RunCodec(encode_options, false); });

  auto* decode = codec->add_subcommand("decode", "Expand the raw stream IN into OUT");
  add_common(decode, decode_options, "Key the stream was scrambled with; used with --scrambled");
  // --size and --scrambled are added to decode only, so encode always runs with size -1 and
  // scrambled false.
  decode->add_option("--size", decode_options.size, "Bytes to produce (needed by lh5 and lzh)");
  decode->add_flag("--scrambled", decode_options.scrambled, "The stream was scrambled with --key");
  decode->callback([] { RunCodec(decode_options, true); });
}

}  // namespace tavora::tools
