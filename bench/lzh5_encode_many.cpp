// Encodes every file named (REPS times, default 1) with the -lh5- encoder LZH5_ENCODER and prints
// one line: the files, their bytes, the bytes kept (each file's stream, or the file where the
// stream does not pay) and an FNV-1a hash of all streams, so two encoders can be compared for
// size and for identical output. The driver of bench/lzh5_instructions.sh, which counts the
// encoder's instructions under callgrind.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "archive/CodecState.h"
#include "platform/Stream.h"

namespace tavora {
void LZH5_ENCODER(TCompThreadSafety& work, int32_t DestSize);
}

namespace {

uint64_t stream_hash = 1469598103934665603ull;

size_t EncodeOne(const std::vector<uint8_t>& data) {
  using namespace tavora;
  TCompThreadSafety work;
  TMemoryStream source(data);
  TMemoryStream stream;
  work.BeginTransfer(stream, source);
  work.source_remaining = static_cast<int32_t>(data.size());
  work.output_allowance = kNoOutputLimit;
  LZH5_ENCODER(work, 0);
  work.FlushRemainder();
  work.EndTransfer();
  for (uint8_t b : stream.Data()) stream_hash = (stream_hash ^ b) * 1099511628211ull;
  return stream.Data().size();
}

}  // namespace

int main(int argc, char** argv) {
  const char* reps_text = std::getenv("REPS");
  const int reps = reps_text ? std::atoi(reps_text) : 1;
  std::vector<std::vector<uint8_t>> files;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t plain = 0, kept = 0;
  for (int r = 0; r < reps; ++r) {
    for (const auto& file : files) {
      const size_t coded = EncodeOne(file);
      if (r > 0) continue;
      plain += file.size();
      kept += coded < file.size() ? coded : file.size();
    }
  }
  std::printf("%zu files, %zu bytes, kept %zu, streams %016llx\n", files.size(), plain, kept,
              static_cast<unsigned long long>(stream_hash));
  return 0;
}
