#include "archive/ArchiveWriter.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "archive/ProcessStream.h"
#include "platform/Files.h"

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
  if (name.size() > 32767) throw std::invalid_argument("Entry name too long: " + name);
  if (data.size() > 2147483647u) throw std::invalid_argument("Entry too large: " + name);
  if (options.LockType > kLockNone && key_ == 0) throw std::invalid_argument("A locked entry needs a key");
  if (options.Method == coCustom || options.Method > coLZH5)
    throw std::invalid_argument("No built-in encoder for this method");
  const auto size = static_cast<int32_t>(data.size());
  // Only a scrambled entry hands the key to the encoder; a plain lock ties it into the checksum.
  const uint32_t scramble_key = options.LockType == kLockScrambled ? static_cast<uint32_t>(key_) : 0;

  auto encode = [&](TCompressionMethod method, TMemoryStream& out) {
    SpanStream source(data);
    out.Data().reserve(data.size());
    int32_t checksum = 0;
    return ProcessStream(work_, out, source, size, size, method, checksum, false, false, scramble_key, {});
  };

  TCompressionMethod method = options.Method;
  TMemoryStream packed;
  if (method != coNone) {
    if (!CodecFor(method).compress)
      throw std::invalid_argument(std::string("No encoder for method ") + IdOfMethod(method));
    try {
      if (encode(method, packed) >= size) method = coNone;
    } catch (const EUnableToCompress&) {
      method = coNone;
    }
  }
  if (method == coNone) {
    packed = TMemoryStream();
    encode(coNone, packed);
  }

  uint32_t sum = 0;
  for (uint8_t b : data) sum += b;
  if (options.LockType > kLockNone) sum += static_cast<uint32_t>(key_);

  EntryHeader entry;
  entry.NameLength = static_cast<int16_t>(name.size());
  entry.DateTime = options.DateTime.value_or(TimeToDosDateTime(std::time(nullptr)));
  entry.Attributes = options.Attributes.value_or(static_cast<int16_t>(faArchive));
  entry.ExpandedSize = size;
  entry.CompressedSize = static_cast<int32_t>(packed.Data().size());
  entry.EntryMethod = method;
  entry.StoredChecksum = static_cast<int32_t>(sum);
  entry.LockType = options.LockType;

  auto bytes = entry.Encode();
  dest_.WriteBuffer(bytes.data(), EntryHeader::kSize);
  dest_.WriteBuffer(name.data(), static_cast<int32_t>(name.size()));
  dest_.WriteBuffer(packed.Data().data(), entry.CompressedSize);
  total_size_ += size;
  entries_.push_back({name, entry});
}

void TArchiveWriter::AddFile(const std::string& path, const std::string& name,
                             const TArchiveEntryOptions& options) {
  std::vector<uint8_t> data;
  {
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    int64_t size = file.Size();
    if (size > 2147483647) throw std::invalid_argument("File too large for an archive: " + path);
    data.resize(static_cast<size_t>(size));
    file.ReadBuffer(data.data(), static_cast<int32_t>(size));
  }
  TArchiveEntryOptions with_file = options;
  if (!with_file.DateTime) with_file.DateTime = GetFileDate(path);
  if (!with_file.Attributes)
    with_file.Attributes =
        static_cast<int16_t>(GetFileAttributes(path) & (faReadOnly | faHidden | faSysFile | faArchive));
  AddMemory(name, data, with_file);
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
