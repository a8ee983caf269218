// Loading a large hive or profile file: 100,000 values in one key, 100,000 keys, 100,000
// sections, each at 1,000, 10,000 and 100,000. The cost must grow linearly with the file (each
// run reports its complexity); a lookup per value that scans what is already loaded made these
// quadratic (16 s and 18 s). The time per element still rises towards 100,000 while the work
// does not: under valgrind --tool=callgrind the instructions per element differ by under 4%
// between 10,000 and 100,000 for every case; what grows is the cost of cache misses and page
// faults of a working set of tens of megabytes, which a busy machine makes worse and which the
// complexity fit can mistake for N^2.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/IniDocument.h"
#include "platform/RegFile.h"
#include "platform/WineRegText.h"

namespace {

using namespace tavora;

std::string RegTextOneKey(int64_t n) {
  std::string text = RegTextHeader() + "[HKEY_LOCAL_MACHINE\\Software\\Big]\r\n";
  for (int64_t i = 0; i < n; ++i) text += "\"Value" + std::to_string(i) + "\"=\"data\"\r\n";
  return text;
}

std::string RegTextManyKeys(int64_t n) {
  std::string text = RegTextHeader();
  for (int64_t i = 0; i < n; ++i)
    text += "[HKEY_LOCAL_MACHINE\\Software\\K" + std::to_string(1000000 + i) + "]\r\n\"V\"=\"d\"\r\n\r\n";
  return text;
}

std::string WineTextOneKey(int64_t n) {
  std::string text =
      "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n[Software\\\\Big] 1700000000\n";
  for (int64_t i = 0; i < n; ++i) text += "\"Value" + std::to_string(i) + "\"=\"data\"\n";
  return text;
}

std::string IniSections(int64_t n) {
  std::string text;
  for (int64_t i = 0; i < n; ++i) text += "[S" + std::to_string(i) + "]\r\nKey=v\r\n";
  return text;
}

std::string IniOneSection(int64_t n) {
  std::string text = "[Big]\r\n";
  for (int64_t i = 0; i < n; ++i) text += "Key" + std::to_string(i) + "=v\r\n";
  return text;
}

void BM_RegTextValuesInOneKey(benchmark::State& state) {
  const std::string text = RegTextOneKey(state.range(0));
  for (auto _ : state) {
    RegistryKey root;
    ApplyRegRecords(root, Hive::LocalMachine, ParseRegText(text, "bench.reg"));
    benchmark::DoNotOptimize(root);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RegTextValuesInOneKey)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

void BM_RegTextKeys(benchmark::State& state) {
  const std::string text = RegTextManyKeys(state.range(0));
  for (auto _ : state) {
    RegistryKey root;
    ApplyRegRecords(root, Hive::LocalMachine, ParseRegText(text, "bench.reg"));
    benchmark::DoNotOptimize(root);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RegTextKeys)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity()->Unit(benchmark::kMillisecond);

void BM_WineValuesInOneKey(benchmark::State& state) {
  const std::string text = WineTextOneKey(state.range(0));
  for (auto _ : state) {
    RegistryKey root = WineRegText::Parse(text, "system.reg").Tree("HKEY_LOCAL_MACHINE");
    benchmark::DoNotOptimize(root);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WineValuesInOneKey)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// A load and a read of every name, as a configuration or a listing reads them.
void BM_IniSections(benchmark::State& state) {
  const std::string text = IniSections(state.range(0));
  for (auto _ : state) {
    IniDocument doc(text);
    size_t found = 0;
    for (const std::string& section : doc.Sections()) found += doc.Value(section, "Key").has_value();
    benchmark::DoNotOptimize(found);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_IniSections)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity()->Unit(benchmark::kMillisecond);

void BM_IniKeysInOneSection(benchmark::State& state) {
  const std::string text = IniOneSection(state.range(0));
  for (auto _ : state) {
    IniDocument doc(text);
    size_t found = 0;
    for (const std::string& key : doc.Keys("Big")) found += doc.Value("Big", key).has_value();
    benchmark::DoNotOptimize(found);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_IniKeysInOneSection)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
