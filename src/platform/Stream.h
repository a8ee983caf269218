#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"

namespace tavora {

enum class SeekOrigin { Begin, Current, End };

// Byte stream with the shape every archive and codec routine is written against: Read and
// Write transfer up to count bytes and return how many moved; ReadBuffer and WriteBuffer insist
// on all of them and raise "Stream read error" / "Stream write error".
class TStream {
 public:
  virtual ~TStream() = default;
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual void SetSize(int64_t size) = 0;

  int64_t Position() { return Seek(0, SeekOrigin::Current); }
  void SetPosition(int64_t pos) { Seek(pos, SeekOrigin::Begin); }
  int64_t Size();
  void ReadBuffer(void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);
  // Copies count bytes from source at its position (all of it from the start when count is 0).
  int64_t CopyFrom(TStream& source, int64_t count);

  // Why the last Write fell short ("" when the stream cannot tell): WriteBuffer carries it
  // beside "Stream write error" so a full disk is named with its file.
  virtual std::string WriteFailure() const { return {}; }
  virtual int WriteFailureCode() const { return 0; }
};

// Open modes, low nibble, and share modes, as the Windows run-time library spells them.
enum FileMode : uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFFFF,
};

// A file named by a Windows path. fmCreate creates or truncates ("Cannot create file %s");
// the open modes raise "Cannot open file %s". A file created with an .exe, .com, .bat or .cmd
// name is made executable on the host.
class TFileStream : public TStream {
 public:
  TFileStream(std::string_view path, uint16_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t size) override;
  const std::string& FileName() const { return path_; }
  // SetFileDate and SetFileAttributes on this open file, without looking its path up again.
  bool SetDate(uint32_t dos);
  bool SetAttributes(uint32_t attributes);
  // The open file's modification time in nanoseconds since 1970 (UTC), -1 when it cannot be
  // read; and setting it (the access time too) to such a value, false when that fails.
  int64_t ModifiedTime() const;
  // GetFileStamp of the open file, with its size (see GetOpenFileStamp).
  std::optional<FileStamp> Stamp(int64_t* size = nullptr) const;
  bool SetModifiedTime(int64_t nanoseconds);
  std::string WriteFailure() const override;
  int WriteFailureCode() const override { return write_errno_; }

 private:
  std::string path_;
  int fd_ = -1;
  int write_errno_ = 0;
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t size) override;

  std::vector<uint8_t>& Data() { return data_; }
  const std::vector<uint8_t>& Data() const { return data_; }
  std::string_view View() const { return {reinterpret_cast<const char*>(data_.data()), data_.size()}; }

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// Swallows what is written and counts it: the target of a test that expands "to nowhere".
class TNullStream : public TStream {
 public:
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void*, int32_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t size) override { size_ = size; }

 private:
  int64_t pos_ = 0;
  int64_t size_ = 0;
};

}  // namespace tavora
