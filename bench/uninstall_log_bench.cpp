// What the uninstall log costs the files phase of an installation: 5,000 files copied from the
// work folder into their folders, as the run copies them, without a log and with each file's log
// entry written before its copy. Compare the times of one package: the log must stay a small
// share of the run (the target is under 10%).
//
//   package/0: no log
//   package/1: 100 folders of 50 files: the log holds one "folder\*.*" key per folder, and the
//              other 4,900 entries are repeats that change nothing
//   package/2: every file in the Windows System folder: 5,000 distinct full-path keys
#include <benchmark/benchmark.h>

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
  Package package;
  const int mode = static_cast<int>(state.range(0));
  tavora::ForceDirectories("C:\\Apps\\Tool");
  for (auto _ : state) {
    std::unique_ptr<tavora::UninstallLog> log;
    if (mode != 0) log = std::make_unique<tavora::UninstallLog>("C:\\Apps\\Tool\\uninstaller.cfg");
    for (int i = 0; i < kFiles; ++i) {
      std::string folder = mode == 2 ? std::string("C:\\WINDOWS\\System\\")
                                     : "C:\\Apps\\Tool\\folder" + std::to_string(i % kFolders) + "\\";
      tavora::ForceDirectories(folder);
      if (log) log->Log("Files", mode == 2 ? folder + package.names[i] : folder + "*.*");
      tavora::CopyFileToFolder("C:\\WINDOWS\\Temp\\work\\" + package.names[i], folder);
    }
    if (log) {
      log->WriteTitle("Tool 1.0");
      log->Close();
    }
  }
}
BENCHMARK(BM_FilesPhase)
    ->ArgName("package")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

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
BENCHMARK(BM_LogOnly)->Unit(benchmark::kMillisecond);

}  // namespace
