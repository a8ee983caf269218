#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/Environment.h"

// For the harnesses that write files: a throw-away Windows environment under the temporary
// folder, removed when the run ends, and the check that ends a run when an invariant breaks.
namespace tavora::fuzz {

// Each harness names itself (its file name without .cpp) for the messages of Check.
extern const char* const kHarnessName;

// Ends the run, so that the fuzzer keeps the input, saying what broke.
inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s: %s\n", kHarnessName, what);
    std::abort();
  }
}

// The environment's root, made on first use with C:\ as the current folder.
inline const std::filesystem::path& ScratchRoot() {
  // On the heap and never freed: the exit handler that removes the folder runs after static
  // objects are destroyed.
  static const std::filesystem::path* root = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tavora-fuzz-XXXXXX").string();
    Check(::mkdtemp(tmpl.data()) != nullptr, "no temporary folder");
    auto* r = new std::filesystem::path(tmpl);
    Environment::Use(*r).SetCurrentDir("C:\\");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(ScratchRoot(), ec);
    });
    return r;
  }();
  return *root;
}

// Removes a host folder with everything in it, even what a run left without permissions.
inline void RemoveTree(const std::filesystem::path& p) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(p, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(p, ec);
}

}  // namespace tavora::fuzz
