// Inner loops of the codecs through ProcessStream, on 4 MiB of this machine's own text and
// binaries (the whole-run comparison with other LHA tools is bench/lzh5_peers.sh). Throughput
// counts the plain bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/CodecState.h"
#include "archive/ProcessStream.h"
#include "platform/Stream.h"

namespace {

using namespace tavora;
namespace fs = std::filesystem;

// The target size of every input: 4 << 20 = 4,194,304 bytes; Collect always returns exactly this
// many.
constexpr size_t kInputSize = 4 << 20;

// Builds a fixed-size input from host files under the roots that take accepts, read in sorted path
// order and then repeated from its own start until the target size is reached.
std::vector<uint8_t> Collect(const std::vector<std::string>& roots, bool (*take)(const fs::path&)) {
  std::vector<fs::path> files;
  for (const auto& root : roots) {
    std::error_code ec;
    // A root that cannot be opened leaves the iterator at its end, and a later error ends only
    // that root's walk, so the files found so far still count.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         it != end; it.increment(ec)) {
      if (ec) break;
      if (it->is_regular_file(ec) && take(it->path())) files.push_back(it->path());
    }
  }
  // Sorting makes the concatenation order, and so the benchmark input, the same on every run
  // whatever order the directories list in.
  std::sort(files.begin(), files.end());
  std::vector<uint8_t> out;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    out.insert(out.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reading stops after the file that crosses the target; its surplus is cut at the resize
    // below.
    if (out.size() >= kInputSize) break;
  }
  // With no matching file, or only empty ones, a single zero byte seeds the fill so the loop below
  // can grow it.
  if (out.empty()) out.assign(1, 0);
  // Each pass appends a prefix no longer than what is still missing: 1.5 MiB grows to 3 MiB, then
  // 1 MiB more reaches 4 MiB.
  while (out.size() < kInputSize)
    out.insert(out.end(), out.begin(),
               out.begin() + static_cast<long>(std::min(out.size(), kInputSize - out.size())));
  out.resize(kInputSize);
  return out;
}

// The static collects once per process, outside any timed loop, and every text benchmark shares
// the result.
const std::vector<uint8_t>& Text() {
  static const auto data =
      Collect({"/usr/share/doc", "/usr/share/common-licenses", "/usr/include"}, [](const fs::path& p) {
        auto ext = p.extension().string();
        return ext == ".h" || ext == ".txt" || p.filename() == "copyright";
      });
  return data;
}

const std::vector<uint8_t>& Binary() {
  static const auto data =
      Collect({"/usr/lib/x86_64-linux-gnu", "/usr/lib", "/usr/bin"},
              [](const fs::path& p) { return p.filename().string().find(".so") != std::string::npos; });
  return data;
}

// Makes the compressed stream that the expanding runs decode; the plain size goes as the source
// size and 0 as the destination size.
std::vector<uint8_t> Encode(TCompressionMethod method, const std::vector<uint8_t>& data) {
  TCompThreadSafety work;
  TMemoryStream source(data);
  TMemoryStream dest;
  int32_t checksum = 0;
  ProcessStream(work, dest, source, static_cast<int32_t>(data.size()), 0, method, checksum, false, false, 0,
                nullptr);
  return dest.Data();
}

void Run(benchmark::State& state, TCompressionMethod method, bool expanding,
         const std::vector<uint8_t>& plain) {
  // Expanding runs decode a stream encoded once here, before timing; compressing runs feed the
  // plain data directly.
  const std::vector<uint8_t> input = expanding ? Encode(method, plain) : plain;
  TCompThreadSafety work;
  for (auto _ : state) {
    TMemoryStream source(input);
    TNullStream dest;
    int32_t checksum = 0;
    // The source size is the input's length and the destination size the plain length, which
    // bounds what an expansion writes.
    ProcessStream(work, dest, source, static_cast<int32_t>(input.size()), static_cast<int32_t>(plain.size()),
                  method, checksum, expanding, false, 0, nullptr);
    benchmark::DoNotOptimize(checksum);
  }
  // Both directions count plain bytes, so compress and expand throughputs compare on the same
  // scale.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
  // Stream size over plain size, e.g. a 1 MiB stream from 4 MiB gives 0.25; compressing runs
  // report 0, as they do not keep their output.
  state.counters["ratio"] =
      expanding ? static_cast<double>(input.size()) / static_cast<double>(plain.size()) : 0;
}

void BM_ExpandLZH5_Text(benchmark::State& s) {
  Run(s, coLZH5, true, Text());
}
void BM_ExpandLZH5_Binary(benchmark::State& s) {
  Run(s, coLZH5, true, Binary());
}
void BM_CompressLZH5_Text(benchmark::State& s) {
  Run(s, coLZH5, false, Text());
}
void BM_CompressLZH5_Binary(benchmark::State& s) {
  Run(s, coLZH5, false, Binary());
}
void BM_ExpandLZH_Text(benchmark::State& s) {
  Run(s, coLZH, true, Text());
}
void BM_ExpandLZH_Binary(benchmark::State& s) {
  Run(s, coLZH, true, Binary());
}
void BM_CompressLZH_Text(benchmark::State& s) {
  Run(s, coLZH, false, Text());
}
void BM_CompressLZH_Binary(benchmark::State& s) {
  Run(s, coLZH, false, Binary());
}
void BM_ExpandRLE_Binary(benchmark::State& s) {
  Run(s, coRLE, true, Binary());
}
void BM_CompressRLE_Binary(benchmark::State& s) {
  Run(s, coRLE, false, Binary());
}
void BM_CopyStored(benchmark::State& s) {
  // The stored method, run through the expanding path on the binary input.
  Run(s, coNone, true, Binary());
}

BENCHMARK(BM_ExpandLZH5_Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandLZH5_Binary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressLZH5_Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressLZH5_Binary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandLZH_Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandLZH_Binary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressLZH_Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressLZH_Binary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandRLE_Binary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressRLE_Binary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyStored)->Unit(benchmark::kMillisecond);

}  // namespace
