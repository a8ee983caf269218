// One -lh5- encoding of each file named, timed, then decoded by our decoder and compared: the
// driver of bench/lzh5_before_after.sh and bench/lzh5_corpus_sizes.sh, one line per file. LZH5_ENCODER names
// the encoder function under test, so the script can link two versions of the encoder (renamed at compile
// time) into two copies of this program.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <iterator>
#include <vector>

#include "archive/CodecState.h"
#include "archive/ProcessStream.h"
#include "platform/Stream.h"

namespace tavora {
void LZH5_ENCODER(TCompThreadSafety& work, int32_t DestSize);
}

namespace {

void RunOne(const char* path) {
  using namespace tavora;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  // Encode without the output allowance, as an incompressible file still has a stream.
  TCompThreadSafety work;
  TMemoryStream source(data);
  TMemoryStream stream;
  // CPU time besides wall time: on a busy machine the wall time says little about the encoder.
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpu_start = std::clock();
  work.BeginTransfer(stream, source);
  work.source_remaining = static_cast<int32_t>(data.size());
  work.output_allowance = kNoOutputLimit;
  LZH5_ENCODER(work, 0);
  work.FlushRemainder();
  work.EndTransfer();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu_seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;

  TCompThreadSafety back_work;
  TMemoryStream coded(stream.Data());
  TMemoryStream back;
  int32_t checksum = 0;
  try {
    ProcessStream(back_work, back, coded, static_cast<int32_t>(stream.Data().size()),
                  static_cast<int32_t>(data.size()), coLZH5, checksum, true, false, 0, nullptr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "decoding failed: %s\n", e.what());
  }
  const auto& out = back.Data();
  size_t wrong = 0;
  for (size_t i = 0; i < data.size(); ++i)
    if (i >= out.size() || out[i] != data[i]) ++wrong;
  std::printf("%.3f %.3f %zu %zu\n", seconds, cpu_seconds, stream.Data().size(), wrong);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  for (int i = 1; i < argc; ++i) RunOne(argv[i]);
  return 0;
}
