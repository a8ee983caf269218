// What the uninstall log costs the files phase of an installation: 5,000 files copied from the
// work folder into their folders, as the run copies them, without a log and with each file's log
// entry written before its copy. Compare the times of one package: the log must stay a small
// share of the run (the target is under 10%).
// The counter log_percent is the share of each run spent in the log.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/FileRoutines.h"
#include "engine/UninstallLog.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/Stream.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 5000;
constexpr int kFolders = 100;
constexpr size_t kFileSize = 4096;

struct Package {
  Package() {
    std::string tmpl = (fs::temp_directory_path() / "tavora-bench-XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
    tavora::Environment::Use(root);
    tavora::ForceDirectories("C:\\WINDOWS\\Temp\\work");
    std::string data(kFileSize, 'x');
    for (int i = 0; i < kFiles; ++i) {
      names.push_back("file" + std::to_string(i) + ".dat");
      tavora::TFileStream out("C:\\WINDOWS\\Temp\\work\\" + names.back(), tavora::fmCreate);
      out.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
    }
  }
  ~Package() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  std::vector<std::string> names;
};

void BM_FilesPhase(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Package package;
  const bool system_folder = state.range(0) == 1;
  const bool with_log = state.range(1) == 1;
  tavora::ForceDirectories("C:\\Apps\\Tool");
  Clock::duration in_log{}, in_run{};
  for (auto _ : state) {
    Clock::time_point run_start = Clock::now();
    std::unique_ptr<tavora::UninstallLog> log;
    auto logged = [&](auto&& write) {
      Clock::time_point t = Clock::now();
      write();
      in_log += Clock::now() - t;
    };
    if (with_log)
      logged([&] { log = std::make_unique<tavora::UninstallLog>("C:\\Apps\\Tool\\uninstaller.cfg"); });
    for (int i = 0; i < kFiles; ++i) {
      std::string folder = system_folder ? std::string("C:\\WINDOWS\\System\\")
                                         : "C:\\Apps\\Tool\\folder" + std::to_string(i % kFolders) + "\\";
      tavora::ForceDirectories(folder);
      if (log) logged([&] { log->Log("Files", system_folder ? folder + package.names[i] : folder + "*.*"); });
      tavora::CopyFileToFolder("C:\\WINDOWS\\Temp\\work\\" + package.names[i], folder);
    }
    if (log)
      logged([&] {
        log->WriteTitle("Tool 1.0");
        log->Close();
      });
    in_run += Clock::now() - run_start;
  }
  // The share of the run's wall time spent writing the log, in percent: robust against a busy
  // machine, which slows the copies and the log alike.
  state.counters["log_percent"] =
      100.0 * std::chrono::duration<double>(in_log).count() / std::chrono::duration<double>(in_run).count();
}
// package/<layout>/<log>: layout 0 is 100 folders of 50 files (one "folder\*.*" key per folder,
// the other 4,900 entries repeats that change nothing), layout 1 puts every file into the
// Windows System folder (5,000 distinct full-path keys); log 0 copies only, log 1 logs each file
// before its copy.
BENCHMARK(BM_FilesPhase)
    ->ArgNames({"system_folder", "log"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The log alone, for the same 5,000 distinct keys: what package/2 spends in the log.
void BM_LogOnly(benchmark::State& state) {
  Package package;
  tavora::ForceDirectories("C:\\Apps\\Tool");
  for (auto _ : state) {
    tavora::UninstallLog log("C:\\Apps\\Tool\\uninstaller.cfg");
    for (int i = 0; i < kFiles; ++i) log.Log("Files", "C:\\WINDOWS\\System\\" + package.names[i]);
    log.Close();
  }
}
BENCHMARK(BM_LogOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
