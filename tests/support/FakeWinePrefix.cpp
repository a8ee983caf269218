/*
 * Builds a throwaway directory with a Wine prefix's layout for tests and removes it again.
 * MakeFakeWinePrefix creates a unique temporary folder, the drive and dosdevices folders and
 * links, and the two hive files. RemoveFakeWinePrefix also deletes the server folder named after
 * the prefix's device and inode.
 */
#include "support/FakeWinePrefix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace tavora::test {

std::string WineHiveHeader(bool machine) {
  return std::string("WINE REGISTRY Version 2\n") +
         (machine ? ";; All keys relative to REGISTRY\\\\Machine\n"
                  : ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n") +
         "\n#arch=win64\n";
}

fs::path MakeFakeWinePrefix(const std::string& system_reg, const std::string& user_reg) {
  std::string tmpl = (fs::temp_directory_path() / "tavora-wine-XXXXXX").string();
  // mkdtemp replaces the XXXXXX inside tmpl itself. On failure, an empty path is returned, which
  // RemoveFakeWinePrefix ignores.
  if (!::mkdtemp(tmpl.data())) {
    ADD_FAILURE() << "cannot make a temporary folder for the prefix";
    return {};
  }
  const fs::path prefix = tmpl;
  fs::create_directories(prefix / "drive_c" / "windows");
  fs::create_directories(prefix / "dosdevices");
  // The relative target keeps c: pointing inside this prefix wherever the prefix lies.
  fs::create_symlink("../drive_c", prefix / "dosdevices" / "c:");
  fs::create_symlink("/", prefix / "dosdevices" / "z:");
  std::ofstream(prefix / "system.reg", std::ios::binary) << system_reg;
  std::ofstream(prefix / "user.reg", std::ios::binary) << user_reg;
  return prefix;
}

void RemoveFakeWinePrefix(const fs::path& prefix) {
  if (prefix.empty()) return;
  // Errors are collected here instead of thrown, so removal does not stop at a missing folder.
  std::error_code ec;
  struct stat st {};
  // stat must come before remove_all, because the server folder's name comes from the prefix's
  // device and inode.
  if (::stat(prefix.c_str(), &st) == 0) {
    char name[64];
    std::snprintf(name, sizeof(name), "server-%lx-%lx", static_cast<unsigned long>(st.st_dev),
                  static_cast<unsigned long>(st.st_ino));
    fs::remove_all(fs::path("/tmp") / (".wine-" + std::to_string(::getuid())) / name, ec);
  }
  fs::remove_all(prefix, ec);
}

}  // namespace tavora::test
