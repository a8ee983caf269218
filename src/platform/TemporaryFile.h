#pragma once
#include <string>

namespace tavora {

// A file of ours that must not outlive the step that made it: the destructor deletes it, whatever
// attributes it was given meanwhile (a damaged archive may mark what it writes read-only), unless
// Release() handed it on. Removing it on every path, normal or thrown, is the point.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() { Remove(); }
  TemporaryFile(TemporaryFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& Path() const { return path_; }
  // Keeps the file; the caller owns it from now on.
  std::string Release();
  // Deletes the file now (if it exists) and forgets it.
  void Remove() noexcept;

 private:
  std::string path_;
};

// Deletes path if it exists, first clearing a read-only attribute; never throws.
void RemoveOwnFile(const std::string& path) noexcept;

}  // namespace tavora
