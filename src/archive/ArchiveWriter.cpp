#include "archive/ArchiveWriter.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "archive/ArchiveReadBack.h"
#include "archive/ProcessStream.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/Sha256.h"

namespace tavora {

namespace {
// Reads the caller's bytes in place: an entry's data is not copied just to be coded.
class SpanStream : public TStream {
 public:
  explicit SpanStream(std::span<const uint8_t> data) : data_(data) {}
  int32_t Read(void* buffer, int32_t count) override {
    if (count <= 0 || pos_ >= static_cast<int64_t>(data_.size())) return 0;
    auto n = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(data_.size()) - pos_));
    std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    int64_t base = origin == SeekOrigin::Begin     ? 0
                   : origin == SeekOrigin::Current ? pos_
                                                   : static_cast<int64_t>(data_.size());
    pos_ = std::max<int64_t>(0, base + offset);
    return pos_;
  }
  void SetSize(int64_t) override {}

 private:
  std::span<const uint8_t> data_;
  int64_t pos_ = 0;
};

// Passes a source through and keeps the count and byte sum (and, when asked, the SHA-256) of
// what was read since the last rewind: the entry's checksum comes from the pass whose output is
// kept, without a copy of the whole entry in memory.
class SummingStream : public TStream {
 public:
  SummingStream(TStream& source, bool sha256) : source_(source), sha256_(sha256) {}
  int32_t Read(void* buffer, int32_t count) override {
    const int32_t n = source_.Read(buffer, count);
    const auto* p = static_cast<const uint8_t*>(buffer);
    uint32_t sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += p[i];
    sum_ += sum;
    if (n > 0) {
      read_ += n;
      if (hash_) hash_->Update(p, static_cast<size_t>(n));
    }
    return n;
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, SeekOrigin origin) override { return source_.Seek(offset, origin); }
  void SetSize(int64_t) override {}
  void Rewind(int64_t start) {
    source_.SetPosition(start);
    sum_ = 0;
    read_ = 0;
    if (sha256_) hash_ = std::make_unique<Sha256>();
  }
  uint32_t Sum() const { return sum_; }
  int64_t BytesRead() const { return read_; }
  // The SHA-256 of the bytes read since the last rewind; empty unless asked for.
  std::string HexDigest() { return hash_ ? hash_->HexDigest() : std::string(); }

 private:
  TStream& source_;
  bool sha256_;
  std::unique_ptr<Sha256> hash_;
  uint32_t sum_ = 0;
  int64_t read_ = 0;
};
}  // namespace

TArchiveWriter::TArchiveWriter(TStream& dest, std::string method_id, int32_t key) : dest_(dest), key_(key) {
  if (method_id.size() != 3) throw std::invalid_argument("An archive method identifier has three characters");
  std::copy(method_id.begin(), method_id.end(), header_.MethodId.begin());
  header_.LockType = key > 0 ? kLockScrambled : kLockNone;
  header_position_ = dest_.Position();
  auto bytes = header_.Encode();
  dest_.WriteBuffer(bytes.data(), ArchiveHeader::kSize);
}

void TArchiveWriter::AddMemory(const std::string& name, std::span<const uint8_t> data,
                               const TArchiveEntryOptions& options) {
  Append(Code(work_, name, data, options));
}

TCodedEntry TArchiveWriter::Code(TCompThreadSafety& work, const std::string& name,
                                 std::span<const uint8_t> data, const TArchiveEntryOptions& options) const {
  if (data.size() > 2147483647u) throw std::invalid_argument("Entry too large: " + name);
  SpanStream source(data);
  return CodeStream(work, name, source, static_cast<int32_t>(data.size()), options);
}

TCodedEntry TArchiveWriter::CodeStream(TCompThreadSafety& work, const std::string& name, TStream& input,
                                       int32_t size, const TArchiveEntryOptions& options) const {
  if (name.size() > 32767) throw std::invalid_argument("Entry name too long: " + name);
  if (options.LockType > kLockNone && key_ == 0) throw std::invalid_argument("A locked entry needs a key");
  if (options.Method == coCustom || options.Method > coLZH5)
    throw std::invalid_argument("No built-in encoder for this method");
  // Only a scrambled entry hands the key to the encoder; a plain lock ties it into the checksum.
  const uint32_t scramble_key = options.LockType == kLockScrambled ? static_cast<uint32_t>(key_) : 0;

  // The data is read from its source by the codec, 8 KB at a time, once per attempt: only the
  // coded output is held, never a copy of the whole entry.
  const int64_t start = input.Position();
  SummingStream source(input, options.HashSha256);
  auto encode = [&](TCompressionMethod method, TStream& out) {
    source.Rewind(start);
    int32_t checksum = 0;
    return ProcessStream(work, out, source, size, size, method, checksum, false, false, scramble_key, {});
  };

  TCompressionMethod method = options.Method;
  auto packed = std::make_unique<TSpillStream>();
  if (method != coNone) {
    if (!CodecFor(method).compress)
      throw std::invalid_argument(std::string("No encoder for method ") + IdOfMethod(method));
    try {
      if (encode(method, *packed) >= size) method = coNone;
    } catch (const EUnableToCompress&) {
      method = coNone;
    }
  }
  if (method == coNone) {
    packed = std::make_unique<TSpillStream>();
    encode(coNone, *packed);
  }
  // A file that shrank while it was read would leave the entry short of its stated size.
  if (source.BytesRead() != size) throw PlatformError("Stream read error");

  uint32_t sum = source.Sum();
  if (options.LockType > kLockNone) sum += static_cast<uint32_t>(key_);

  TCodedEntry coded;
  coded.Name = name;
  EntryHeader& entry = coded.Header;
  entry.NameLength = static_cast<int16_t>(name.size());
  entry.DateTime = options.DateTime.value_or(TimeToDosDateTime(std::time(nullptr)));
  entry.Attributes = options.Attributes.value_or(static_cast<int16_t>(faArchive));
  entry.ExpandedSize = size;
  entry.CompressedSize = static_cast<int32_t>(packed->Size());
  entry.EntryMethod = method;
  entry.StoredChecksum = static_cast<int32_t>(sum);
  entry.LockType = options.LockType;
  coded.Packed = std::move(packed);
  coded.Sha256 = source.HexDigest();
  if (options.ReadBack) coded.ReadBack = EntryDataReadsBack(*coded.Packed, entry, MethodId(), key_);
  return coded;
}

void TArchiveWriter::Append(const TCodedEntry& coded) {
  // A small entry goes out in one write: header, name and data together.
  constexpr int32_t kOneWrite = 16384;
  auto bytes = coded.Header.Encode();
  const auto name_size = static_cast<int32_t>(coded.Name.size());
  const int32_t data_size = coded.Header.CompressedSize > 0 ? coded.Header.CompressedSize : 0;
  if (EntryHeader::kSize + name_size + data_size <= kOneWrite) {
    uint8_t buffer[kOneWrite];
    std::memcpy(buffer, bytes.data(), EntryHeader::kSize);
    std::memcpy(buffer + EntryHeader::kSize, coded.Name.data(), static_cast<size_t>(name_size));
    if (data_size > 0) {
      coded.Packed->SetPosition(0);
      coded.Packed->ReadBuffer(buffer + EntryHeader::kSize + name_size, data_size);
    }
    dest_.WriteBuffer(buffer, EntryHeader::kSize + name_size + data_size);
  } else {
    dest_.WriteBuffer(bytes.data(), EntryHeader::kSize);
    dest_.WriteBuffer(coded.Name.data(), name_size);
    if (data_size > 0) {
      coded.Packed->SetPosition(0);
      dest_.CopyFrom(*coded.Packed, data_size);
    }
  }
  total_size_ += coded.Header.ExpandedSize;
  entries_.push_back({coded.Name, coded.Header, coded.ReadBack, coded.Sha256});
}

TCodedEntry TArchiveWriter::CodeFile(TCompThreadSafety& work, const std::string& path,
                                     const std::string& name, const TArchiveEntryOptions& options) const {
  TFileStream file(path, fmOpenRead | fmShareDenyWrite);
  // Size, date and attributes from the open file in one look-up.
  int64_t size = -1;
  const std::optional<FileStamp> stamp = file.Stamp(&size);
  if (size < 0) size = file.Size();
  if (size > 2147483647) throw std::invalid_argument("File too large for an archive: " + path);
  TArchiveEntryOptions with_file = options;
  if (!with_file.DateTime) with_file.DateTime = stamp ? stamp->date : 0xFFFFFFFFu;
  if (!with_file.Attributes)
    with_file.Attributes = static_cast<int16_t>((stamp ? stamp->attributes : 0xFFFFFFFFu) &
                                                (faReadOnly | faHidden | faSysFile | faArchive));
  // A small file is read whole in one call and coded from memory: each attempt at coding it
  // rewinds a buffer, not the file. A file that shrank since its size was taken fails as below.
  constexpr int64_t kReadWhole = 256 << 10;
  if (size <= kReadWhole) {
    thread_local std::vector<uint8_t> whole;
    whole.resize(static_cast<size_t>(size));
    file.ReadBuffer(whole.data(), static_cast<int32_t>(size));
    return Code(work, name, whole, with_file);
  }
  return CodeStream(work, name, file, static_cast<int32_t>(size), with_file);
}

void TArchiveWriter::AddFile(const std::string& path, const std::string& name,
                             const TArchiveEntryOptions& options) {
  Append(CodeFile(work_, path, name, options));
}

namespace {
// The memory the coded entries waiting to be appended may hold before the workers stop running
// ahead, and how many files they may run ahead at most (bookkeeping for archives of tiny files).
constexpr size_t kHeldBytes = 3 << 20;
constexpr size_t kMostAhead = 512;
constexpr size_t kTakeTogether = 16;
}  // namespace

void TArchiveWriter::AddFiles(const std::vector<TFileToAdd>& files, const TArchiveEntryOptions& options,
                              unsigned jobs, const std::function<void(size_t)>& added) {
  CodeInOrder(
      files.size(), jobs,
      [&](TCompThreadSafety& state, size_t i) {
        return CodeFile(state, files[i].Path, files[i].Name, options);
      },
      [&](size_t i, TCodedEntry& entry) {
        Append(entry);
        if (added) added(i);
      });
}

void CodeInOrder(size_t n, unsigned jobs, const std::function<TCodedEntry(TCompThreadSafety&, size_t)>& code,
                 const std::function<void(size_t, TCodedEntry&)>& take) {
  jobs = static_cast<unsigned>(std::min<size_t>(std::max(jobs, 1u), n));
  if (jobs <= 1) {
    TCompThreadSafety state;
    for (size_t i = 0; i < n; ++i) {
      TCodedEntry entry = code(state, i);
      take(i, entry);
    }
    return;
  }
  // Workers code entries in order of index; the calling thread takes them in the same order. A coded
  // entry waiting for its turn holds up to 1 MB in memory (the rest spills to a temporary file),
  // so how far the workers may run ahead is bounded by those bytes rather than by a number of
  // entries: behind one large file being coded, the other workers go on through the small ones
  // after it instead of waiting. Twice `jobs` entries past the last one taken are always allowed, so
  // the entry to take next is never held up by the bound. The entries waiting are kept by index
  // in a map, so the bookkeeping is as large as the entries ahead, not as all entries.
  const size_t always_ahead = 2 * static_cast<size_t>(jobs);
  std::mutex mutex;
  // Each side is woken only for what it waits for: the calling thread when the entry it takes
  // next is ready, the workers when a take makes room.
  std::condition_variable next_ready, room;
  size_t next = 0, taken = 0;
  size_t held_bytes = 0;  // memory of the coded entries waiting to be taken
  bool stop = false;
  struct Done {
    std::optional<TCodedEntry> entry;
    std::exception_ptr error;
  };
  std::map<size_t, Done> done;
  auto may_take = [&] {
    return next < taken + always_ahead || (held_bytes < kHeldBytes && next < taken + kMostAhead);
  };
  // The calling thread, once it has caught up with the workers, waits until it can take several
  // entries at once (or the workers can run no further ahead, or every entry is handed out):
  // with files of a few microseconds each, a wake-up per entry costs as much as the entry.
  auto worth_taking = [&] {
    return done.count(taken) != 0 && (done.size() >= kTakeTogether || next >= n || !may_take());
  };
  auto work = [&] {
    TCompThreadSafety state;
    for (;;) {
      size_t i;
      {
        std::unique_lock lock(mutex);
        room.wait(lock, [&] { return stop || next >= n || may_take(); });
        if (stop || next >= n) return;
        i = next++;
      }
      Done result;
      try {
        result.entry = code(state, i);
      } catch (...) {
        result.error = std::current_exception();
      }
      std::lock_guard lock(mutex);
      if (result.entry) held_bytes += result.entry->Packed->MemoryHeld();
      done.emplace(i, std::move(result));
      if (worth_taking()) next_ready.notify_one();
    }
  };
  std::vector<std::thread> workers;
  auto stop_workers = [&] {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    room.notify_all();
    for (auto& w : workers) w.join();
  };
  try {
    for (unsigned j = 0; j < jobs; ++j) workers.emplace_back(work);
    for (size_t i = 0; i < n; ++i) {
      TCodedEntry entry;
      {
        std::unique_lock lock(mutex);
        if (done.count(i) == 0) next_ready.wait(lock, worth_taking);
        auto it = done.find(i);
        if (it->second.error) std::rethrow_exception(it->second.error);
        entry = std::move(*it->second.entry);
        done.erase(it);
        held_bytes -= entry.Packed->MemoryHeld();
      }
      take(i, entry);
      entry = TCodedEntry();
      {
        std::lock_guard lock(mutex);
        ++taken;
      }
      room.notify_all();
    }
  } catch (...) {
    stop_workers();
    throw;
  }
  stop_workers();
}

void TArchiveWriter::Finish() {
  if (total_size_ > 2147483647) throw std::invalid_argument("Archive contents exceed 2 GB");
  header_.TotalSize = static_cast<int32_t>(total_size_);
  int64_t end = dest_.Position();
  dest_.SetPosition(header_position_);
  auto bytes = header_.Encode();
  dest_.WriteBuffer(bytes.data(), ArchiveHeader::kSize);
  dest_.SetPosition(end);
}

std::vector<uint8_t> BuildArchive(const std::vector<TMemoryEntry>& entries, std::string method_id,
                                  int32_t key) {
  TMemoryStream out;
  TArchiveWriter writer(out, std::move(method_id), key);
  for (const TMemoryEntry& e : entries) writer.AddMemory(e.Name, e.Data, e.Options);
  writer.Finish();
  return std::move(out.Data());
}

}  // namespace tavora
