// Cost of one profile-file write and one registry write, each a locked load-modify-save with a
// flushed atomic replace, against the size of the file they change. The installation writes one
// log entry per installed file, so this bounds the time the log adds to an installation.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/Environment.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"

namespace {

namespace fs = std::filesystem;

struct TempRoot {
  TempRoot() {
    std::string tmpl = (fs::temp_directory_path() / "tavora-bench-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
    tavora::Environment::Use(path);
  }
  ~TempRoot() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

std::string Name(const char* prefix, int64_t n) {
  std::string s(prefix);
  s += std::to_string(n);
  return s;
}

void BM_WriteProfileString(benchmark::State& state) {
  TempRoot root;
  for (int64_t i = 0; i < state.range(0); ++i)
    tavora::WriteProfileString("C:\\log.ini", "Files", Name("C:\\Apps\\Tool\\file", i), "");
  int64_t n = 0;
  for (auto _ : state) tavora::WriteProfileString("C:\\log.ini", "Name", "Title", Name("Tool ", n++));
}
BENCHMARK(BM_WriteProfileString)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ReadProfileString(benchmark::State& state) {
  TempRoot root;
  for (int64_t i = 0; i < state.range(0); ++i)
    tavora::WriteProfileString("C:\\log.ini", "Files", Name("C:\\Apps\\Tool\\file", i), "");
  for (auto _ : state)
    benchmark::DoNotOptimize(tavora::ReadProfileString("C:\\log.ini", "Files", "nope", ""));
}
BENCHMARK(BM_ReadProfileString)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_RegistryWriteString(benchmark::State& state) {
  TempRoot root;
  tavora::UpdateHive(tavora::Hive::LocalMachine, [&](tavora::RegistryKey& hive) {
    for (int64_t i = 0; i < state.range(0); ++i)
      hive.Create(Name("Software\\Vendor\\Product", i))
          .SetValue(tavora::RegistryValue::MakeString("Path", "C:\\x"));
    return true;
  });
  tavora::TRegistry reg(tavora::Hive::LocalMachine);
  reg.OpenKey("\\Software\\Maker", true);
  int64_t n = 0;
  for (auto _ : state) reg.WriteString("Value", Name("data ", n++));
}
BENCHMARK(BM_RegistryWriteString)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
