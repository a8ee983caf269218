#pragma once
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/MediumVolumes.h"

// The medium arguments of list, test, extract, install and license: one or more folders,
// segment files, floppy images, ISO images or zip files, read as one medium.
namespace tavora::tools {

// No first segment on any of the arguments.
class ENoMedium : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MediumArgs {
  std::shared_ptr<MediumVolumes> volumes;
  // The first argument's folder (Windows path, ending in a backslash) when it is a folder or a
  // segment file; empty for an image.
  std::string folder;
  std::string base_name = "disk";  // the stem of a first segment given by name (data.001: data)
  std::string shown;               // the arguments as given, joined by blanks
};

// Opens every argument (host or Windows paths) as volumes of one medium. Throws EMediumVolume
// for an argument that is no medium or an image that cannot be read, ENoMedium when no volume
// holds the first segment.
MediumArgs OpenMediumArgs(const std::vector<std::string>& args);

// The setup program built beside tavora (build/.../src/setup/setup); empty when unknown.
std::filesystem::path SetupProgramBesideTavora();

}  // namespace tavora::tools
