#pragma once
#include <map>
#include <string>
#include <vector>

namespace tavora::test {

// Everything a person or a program could find in the current environment, by name: every file
// of drive C: with its content hash, every folder ("<folder>"), and every registry value of both
// hives ("HKEY_LOCAL_MACHINE\Software\...\@Name" with its data).
using EnvironmentSnapshot = std::map<std::string, std::string>;

EnvironmentSnapshot SnapshotEnvironment();

// What after has not kept of before, one line each: "missing NAME" (gone since), "changed NAME"
// (other content or data), "left NAME" (new since).
std::vector<std::string> SnapshotDifferences(const EnvironmentSnapshot& before,
                                             const EnvironmentSnapshot& after);

}  // namespace tavora::test
